// Shipping charges (by weight and zip-code zone, by order-value range, per unit) and sales tax.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cordavel {

// The zone of a zip PREFIX from ZONES.DAT, or -1 when no line matches.
int16_t FindZone(std::string_view prefix);

// The name of the rate table of ZONE: "UPS" and the zone in decimal, then ".DAT".
std::string RateTableName(int16_t zone);

// The charge for TOTAL_WEIGHT pounds from the rate table of ZONE. A weight under half a pound
// still ships at the one-pound rate; an order with no weight at all ships free.
double WeightCharge(int16_t zone, double totalWeight);

// The charge of the first RANGE.DAT group that takes SUB_TOTAL; false when none does.
bool FindRangeCharge(double subTotal, double& charge);

// The shipping-and-tax step of the checkout: sets Shipping, Tax and Total of the current order.
void ChargeShippingAndTax();

}  // namespace cordavel
