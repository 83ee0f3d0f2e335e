// Runs the orders-file reader over arbitrary bytes, then writes what it found as JSON and CSV, and
// checks what the reader and the writers promise: every order it gives back has amounts and
// quantities in the door's own form and is written again as a record that reads back as the same
// order, the JSON holds no raw control character, and the CSV has one row per item line (one for
// an order without items) besides its header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ordering/order_record.h"
#include "ordering/orders_export.h"

namespace {

using cordavel::StoredOrder;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool IsNumber(std::string_view text, bool amount) {
  if (text.starts_with('-')) text.remove_prefix(1);
  size_t point = text.find('.');
  std::string_view whole = amount ? text.substr(0, point) : text;
  if (whole.empty() || (whole.size() > 1 && whole[0] == '0')) return false;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
  }
  if (!amount) return true;
  return point != std::string_view::npos && text.size() == point + 3 && text[point + 1] >= '0' &&
         text[point + 1] <= '9' && text[point + 2] >= '0' && text[point + 2] <= '9';
}

// The rows of CSV text: CR LF outside quotes ends a row.
size_t CsvRows(std::string_view csv) {
  size_t rows = 0;
  bool quoted = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    if (csv[i] == '"') quoted = !quoted;
    if (!quoted && csv[i] == '\r') {
      Require(i + 1 < csv.size() && csv[i + 1] == '\n');
      ++rows;
    }
  }
  Require(!quoted);
  return rows;
}

// Whether a line of RECORD holds the most characters a record line may.
bool FillsALine(std::string_view record) {
  for (size_t from = 0, end; (end = record.find("\r\n", from)) != std::string_view::npos;
       from = end + 2) {
    if (end - from >= cordavel::RecordLineMax) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  cordavel::platform::StringSource in(bytes);
  cordavel::OrdersReading reading = cordavel::ReadOrders(in);

  size_t rows = 1;
  int lastRecord = 0;
  for (const StoredOrder& o : reading.Orders) {
    Require(o.Record > lastRecord && o.Line >= 1 && o.Line <= reading.Lines);
    lastRecord = o.Record;
    for (const std::string* amount : {&o.SubTotal, &o.Tax, &o.Shipping, &o.Total}) {
      Require(IsNumber(*amount, true));
    }
    for (const cordavel::OrderItem& item : o.Items) {
      Require(IsNumber(item.Quantity, false) && IsNumber(item.Price, true) &&
              IsNumber(item.Amount, true));
    }
    rows += o.Items.empty() ? 1 : o.Items.size();
    // Written again, the order reads back as the same order, unless a line of its record reaches
    // the most a line holds (wider blanks than the door writes may grow it past that, and the cut
    // then loses the end of the line).
    std::string record = cordavel::RecordText(o);
    if (!FillsALine(record)) {
      cordavel::platform::StringSource again(record);
      cordavel::OrdersReading reread = cordavel::ReadOrders(again);
      Require(reread.Problems.empty() && reread.Orders.size() == 1 &&
              static_cast<const cordavel::Order&>(reread.Orders[0]) == o);
    }
  }
  for (const std::string& problem : reading.Problems) Require(!problem.empty());

  for (bool full : {false, true}) {
    std::string json = cordavel::OrdersAsJson(reading.Orders, full);
    for (char c : json) Require(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
    Require(json.starts_with('[') && json.ends_with("]\n"));
    Require(CsvRows(cordavel::OrdersAsCsv(reading.Orders, full)) == rows);
  }
  return 0;
}
