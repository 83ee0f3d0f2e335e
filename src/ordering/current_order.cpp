/*
 * Defines the one shared order in progress and sets its six amounts back to zero.
 */
#include "ordering/current_order.h"

namespace cordavel {

CurrentOrderRecord CurrentOrder;

void ResetOrderTotals() {
  CurrentOrder.TotalWeight = 0;
  CurrentOrder.Shipping = 0;
  CurrentOrder.SubTotal = 0;
  CurrentOrder.Total = 0;
  CurrentOrder.Tax = 0;
  CurrentOrder.PerItemShipping = 0;
}

}  // namespace cordavel
