// The orders read back from the orders file written out as JSON or CSV for the shop's other tools,
// and the choice of orders by the time they were placed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ordering/order_record.h"

namespace cordavel {

// The card number as it may be shown: every digit but the last four dropped into "*", or "****"
// when it has no more than four digits; other characters are left out.
std::string MaskCardNumber(std::string_view number);

// A date and time to compare orders by, from --since: YYYY-MM-DD, M/D/YYYY (the record's own
// form), either followed by a blank or "T" and HH:MM or HH:MM:SS. False when TEXT is none of them.
struct OrderMoment {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
bool ParseOrderMoment(std::string_view text, OrderMoment& moment);

// Whether ORDER was placed at or after FROM.
bool PlacedAtOrAfter(const Order& order, const OrderMoment& from);

// The orders as one JSON array of objects, in UTF-8; card numbers masked unless FULL_CARD_NUMBERS.
std::string OrdersAsJson(const std::vector<StoredOrder>& orders, bool fullCardNumbers);

// The orders as CSV (RFC 4180: CR LF rows, a header row), in UTF-8: one row per item line, the
// order's fields repeated on each; an order without items gets one row with empty item fields.
std::string OrdersAsCsv(const std::vector<StoredOrder>& orders, bool fullCardNumbers);

}  // namespace cordavel
