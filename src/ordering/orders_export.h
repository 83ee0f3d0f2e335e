// The orders file read back as orders: each whole record of ORDERS.TXT as its fields, items and
// totals, written out as JSON or CSV for the shop's other tools.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/dos_text.h"

namespace cordavel {

// One item line of a record, its texts as stored (CP437) and its numbers as written.
struct ExportedItem {
  std::string Quantity;  // a whole number, as written ("2", "-2")
  std::string Description;
  std::string CatalogNumber;
  std::string Price;   // an amount with two decimals, as written ("64.95")
  std::string Amount;  // quantity times price, as written
};

// One whole order record of the orders file.
struct ExportedOrder {
  int Record = 0;  // its place in the file, from 1
  int Line = 0;    // the line its Date line is on, from 1
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  std::string Name, Address1, Address2, City, State, Zip, Phone;
  bool Card = false;  // paid by card; otherwise by cheque or money order
  std::string CardType, CardHolder, CardExpiry, CardIssuer, CardNumber;
  std::vector<ExportedItem> Items;
  std::string SubTotal, Tax, Shipping, Total;  // as written, two decimals
};

// What reading the orders file found: the whole records, and a message for each part that is no
// whole record (named by its place, its first line, its date and name when they could be read).
struct OrdersReading {
  std::vector<ExportedOrder> Orders;
  std::vector<std::string> Problems;
  int Lines = 0;  // the lines read
};

// Read an orders file with the door's text rules: records end with their form-feed line, a
// record that does not read whole (cut short, closed off as an INCOMPLETE ORDER, junk) is a
// problem and is not guessed at, and the next Date line starts the next record in any case.
OrdersReading ReadOrders(platform::ByteSource& in);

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
bool PlacedAtOrAfter(const ExportedOrder& order, const OrderMoment& from);

// The orders as one JSON array of objects, in UTF-8; card numbers masked unless FULL_CARD_NUMBERS.
std::string OrdersAsJson(const std::vector<ExportedOrder>& orders, bool fullCardNumbers);

// The orders as CSV (RFC 4180: CR LF rows, a header row), in UTF-8: one row per item line, the
// order's fields repeated on each; an order without items gets one row with empty item fields.
std::string OrdersAsCsv(const std::vector<ExportedOrder>& orders, bool fullCardNumbers);

}  // namespace cordavel
