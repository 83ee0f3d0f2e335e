// The order in progress.
#pragma once

#include "ordering/order.h"

namespace cordavel {

struct CurrentOrderRecord {
  double TotalWeight = 0;
  double Shipping = 0;
  double SubTotal = 0;
  double Total = 0;
  double Tax = 0;
  bool InProgress = false;
  double PerItemShipping = 0;
};

extern CurrentOrderRecord CurrentOrder;

// Set the running totals of the order in progress back to 0 (InProgress is left alone).
void ResetOrderTotals();

// Put the totals of the order in progress into ORDER, as its record writes them.
void FillTotals(Order& order);

}  // namespace cordavel
