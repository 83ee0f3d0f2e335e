// The checkout form: shipping and tax, the customer's details and the payment, then the recap.
#pragma once

namespace cordavel {

// Process the order in progress, from the new order record to the stored order.
void Checkout();

}  // namespace cordavel
