// The order record (CURRENT.DAT, and each record of ORDERS.TXT), both ways: an order written as
// its record, and the records of an orders file read back as orders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ordering/order.h"
#include "platform/clock.h"
#include "text/dos_text.h"

namespace cordavel {

inline constexpr const char* CurrentFileName = "CURRENT.DAT";
inline constexpr const char* OrdersFileName = "ORDERS.TXT";

// The two lines in front of the item lines (and that begin every work file).
inline constexpr const char* WorkHeaderLine =
    "Qty  Description                              Catalog #    Price    Amount    ";
inline constexpr const char* WorkDashLine =
    "--------------------------------------------------------------------------------";

inline constexpr const char* EndOfOrderLine =
    "**********************************END OF ORDER**********************************";

// Written in place of the missing end of a record whose storing was cut short.
inline constexpr const char* IncompleteOrderLine =
    "*** INCOMPLETE ORDER: THE REST OF THIS RECORD COULD NOT BE STORED ***";

// The most characters a line of a record holds: the door's text reader reads no more.
inline constexpr size_t RecordLineMax = 255;

// The record's field scanners, shared with the other readers of its dates: whether C is a
// decimal digit; take a run of 1 to 5 digits from TEXT as VALUE; take EXPECTED from the front of
// TEXT. Each is false, and TEXT as it was, when TEXT does not begin with what it takes.
bool IsDigit(char c);
bool TakeNumber(std::string_view& text, int& value);
bool TakeText(std::string_view& text, std::string_view expected);

// Whether LINE is the form-feed line that ends every stored record.
bool EndsRecord(std::string_view line);

// The first line of the record: the date and time of NOW, without padding.
std::string DateLine(const platform::DateTime& now);

// AMOUNT as the record writes it: two decimals, rounded in decimal (0.125 is 0.13), no padding.
std::string AmountText(double amount);

// A totals line: LABEL ending in column 68, then AMOUNT with width 5.
std::string TotalLine(std::string_view label, double amount);

// The record line of ITEM: the quantity right-aligned in 3 (a wider one moves the rest right),
// two blanks, the description in 39, two blanks, the catalogue number in 9, then the price and
// the amount each right-aligned in 7 after two blanks. An item without a quantity is its
// Description alone.
std::string ItemLine(const OrderItem& item);

// The item line of QUANTITY of an item named ITEM_NAME at PRICE each.
std::string ItemLine(int16_t quantity, std::string_view itemName, std::string_view catalogNumber,
                     double price);

// Read LINE as an item line into ITEM; false when it is none.
bool ReadItemLine(std::string_view line, OrderItem& item);

// The record of ORDER in the parts that the checkout writes as the caller answers, each with its
// line ends: the Date line; one part for each answer (the city, state and zip code are three
// parts of one line; the phone's part and the payment's last part end with the empty line); the
// items and totals to the END OF ORDER line; and last, the form-feed line. Every line is cut to
// RecordLineMax characters.
std::vector<std::string> RecordParts(const Order& order);

// The whole record of ORDER as it is stored: its parts one after another.
std::string RecordText(const Order& order);

// An order read back from the orders file, with its place there.
struct StoredOrder : Order {
  int Record = 0;  // its place in the file, from 1
  int Line = 0;    // the line its Date line is on, from 1
};

// What reading the orders file found: the whole records, and a message for each part that is no
// whole record (named by its place, its first line, its date and name when they could be read).
struct OrdersReading {
  std::vector<StoredOrder> Orders;
  std::vector<std::string> Problems;
  int Lines = 0;  // the lines read
};

// Read an orders file with the door's text rules: records end with their form-feed line, a
// record that does not read whole (cut short, closed off as an INCOMPLETE ORDER, junk) is a
// problem and is not guessed at, and the next Date line starts the next record in any case.
OrdersReading ReadOrders(platform::ByteSource& in);

// What has to be written after the last bytes of the orders file, TAIL, so that the next record
// starts after a complete one: nothing when TAIL ends with a record's form-feed line. An
// end-of-text mark (1Ah) in the last 128 bytes ends TAIL, as appending writes in its place.
std::string ClosingForTail(std::string_view tail);

}  // namespace cordavel
