/*
 * Keeps the one set of running totals that browsing and checkout share, as numbers until the
 * record needs text.
 */
#include "ordering/current_order.h"

#include "ordering/order_record.h"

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

// Call after shipping and tax are charged; later changes do not reach ORDER.
void FillTotals(Order& order) {
  order.SubTotal = AmountText(CurrentOrder.SubTotal);
  order.Tax = AmountText(CurrentOrder.Tax);
  order.Shipping = AmountText(CurrentOrder.Shipping);
  order.Total = AmountText(CurrentOrder.Total);
}

}  // namespace cordavel
