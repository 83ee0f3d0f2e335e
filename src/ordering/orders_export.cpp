#include "ordering/orders_export.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <tuple>

#include "ordering/order_record.h"
#include "ordering/work_file.h"
#include "text/cp437.h"

namespace cordavel {

namespace {

constexpr int EndOfText = 0x1A;
constexpr size_t JunkLineMax = 65536;

struct NumberedLine {
  int Number;
  std::string Text;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view TrimLeft(std::string_view text) {
  size_t from = text.find_first_not_of(' ');
  return from == std::string_view::npos ? std::string_view() : text.substr(from);
}

std::string_view TrimRight(std::string_view text) {
  size_t to = text.find_last_not_of(' ');
  return to == std::string_view::npos ? std::string_view() : text.substr(0, to + 1);
}

// Whether TEXT is a whole number as the door writes one: an optional minus, no leading zeros.
bool IsWholeNumber(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Whether TEXT is an amount as the door writes one: a whole number, a point and two decimals.
bool IsAmount(std::string_view text) {
  size_t point = text.find('.');
  if (point == std::string_view::npos || text.size() - point != 3) return false;
  return IsWholeNumber(text.substr(0, point)) && IsDigit(text[point + 1]) &&
         IsDigit(text[point + 2]);
}

// The value after LABEL on LINE; an empty value may have lost the blank that ends its label.
std::optional<std::string> FieldAfter(std::string_view line, std::string_view label) {
  if (line.starts_with(label)) return std::string(line.substr(label.size()));
  if (label.ends_with(' ') && line == label.substr(0, label.size() - 1)) return std::string();
  return std::nullopt;
}

// Take a run of 1 to 5 digits from TEXT as a number.
bool TakeNumber(std::string_view& text, int& value) {
  size_t count = 0;
  while (count < text.size() && count < 6 && IsDigit(text[count])) ++count;
  if (count == 0 || count > 5) return false;
  std::from_chars(text.data(), text.data() + count, value);
  text.remove_prefix(count);
  return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// The Date line: "Date: M/D/YYYY  Time: H:M:S", each number without padding.
bool ReadDateLine(std::string_view line, ExportedOrder& o) {
  bool read = TakeText(line, "Date: ") && TakeNumber(line, o.Month) && TakeText(line, "/") &&
              TakeNumber(line, o.Day) && TakeText(line, "/") && TakeNumber(line, o.Year) &&
              TakeText(line, "  Time: ") && TakeNumber(line, o.Hour) && TakeText(line, ":") &&
              TakeNumber(line, o.Minute) && TakeText(line, ":") && TakeNumber(line, o.Second) &&
              line.empty();
  return read && o.Month >= 1 && o.Month <= 12 && o.Day >= 1 && o.Day <= 31 && o.Hour <= 23 &&
         o.Minute <= 59 && o.Second <= 60;
}

// The City line: the city, "  State: " and the state, "  Zip Code: " and the zip code. The
// answers are upper case, so the mixed-case labels cannot be part of them.
bool ReadCityLine(std::string_view line, ExportedOrder& order) {
  if (!TakeText(line, "City: ")) return false;
  size_t state = line.find("  State: ");
  if (state == std::string_view::npos) return false;
  size_t zip = line.find("  Zip Code: ", state);
  if (zip == std::string_view::npos) return false;
  order.City = line.substr(0, state);
  order.State = line.substr(state + 9, zip - state - 9);
  order.Zip = line.substr(zip + 12);
  return true;
}

// An item line: the quantity right-aligned in 3 (a wider one moves the rest right), two blanks,
// the description in 39, two blanks, the catalogue number in 9, two blanks, the price and the
// amount each right-aligned in 7 after two blanks.
bool ReadItemLine(std::string_view line, ExportedItem& item) {
  std::string_view rest = TrimLeft(line);
  size_t end = rest.find(' ');
  if (end == std::string_view::npos) return false;
  item.Quantity = rest.substr(0, end);
  if (!IsWholeNumber(item.Quantity) || (line.size() - rest.size()) + end < 3) return false;
  rest.remove_prefix(end);
  if (rest.size() < 2 + 39 + 2 + 9 + 2 || !rest.starts_with("  ") || rest.substr(41, 2) != "  " ||
      rest.substr(52, 2) != "  ") {
    return false;
  }
  item.Description = TrimRight(rest.substr(2, 39));
  item.CatalogNumber = TrimRight(rest.substr(43, 9));
  rest = TrimLeft(rest.substr(54));
  size_t gap = rest.find(' ');
  if (gap == std::string_view::npos) return false;
  item.Price = rest.substr(0, gap);
  item.Amount = TrimLeft(rest.substr(gap));
  return IsAmount(item.Price) && IsAmount(item.Amount);
}

// A totals line: blanks, LABEL, blanks, the amount.
bool ReadTotalLine(std::string_view line, std::string_view label, std::string& amount) {
  std::string_view rest = TrimLeft(line);
  if (!rest.starts_with(label)) return false;
  amount = TrimLeft(rest.substr(label.size()));
  return IsAmount(amount);
}

// The lines of one record, read in order; the first line that is not what the layout has there
// stops the reading.
class RecordReader {
 public:
  RecordReader(const std::vector<NumberedLine>& lines, ExportedOrder& order)
      : lines_(lines), order_(order) {}

  // Read the whole record; empty when it reads, otherwise why not.
  std::string Read() {
    if (!Next([&](std::string_view l) { return ReadDateLine(l, order_); }, "the Date line")) {
      return why_;
    }
    bool read =
        Field("Name: ", order_.Name) && Field("Address1: ", order_.Address1) &&
        Field("Address2: ", order_.Address2) &&
        Next([&](std::string_view l) { return ReadCityLine(l, order_); },
             "the City, State and Zip Code line") &&
        Field("Phone: ", order_.Phone) && Empty() && Payment() && Items() && Totals() &&
        Next([](std::string_view l) { return l == EndOfOrderLine; }, "the END OF ORDER line");
    if (!read) return why_;
    if (at_ < lines_.size()) {
      return "line " + std::to_string(lines_[at_].Number) + " follows its END OF ORDER line";
    }
    return "";
  }

 private:
  template <typename Test>
  bool Next(Test test, std::string_view what) {
    if (at_ >= lines_.size()) {
      why_ = "it ends without its END OF ORDER line";
      return false;
    }
    if (!test(std::string_view(lines_[at_].Text))) {
      why_ = "line " + std::to_string(lines_[at_].Number) + " is not " + std::string(what);
      return false;
    }
    ++at_;
    return true;
  }

  bool Field(std::string_view label, std::string& value) {
    std::string_view name = label.substr(0, label.find(':'));
    return Next(
        [&](std::string_view l) {
          std::optional<std::string> read = FieldAfter(l, label);
          if (read) value = *read;
          return read.has_value();
        },
        "the " + std::string(name) + " line");
  }

  bool Empty() {
    return Next([](std::string_view l) { return l.empty(); }, "the empty line");
  }

  bool Payment() {
    if (at_ < lines_.size() && lines_[at_].Text == "Paying by Check or Money Order") {
      ++at_;
      return Empty();
    }
    order_.Card = true;
    return Field("Credit Card: ", order_.CardType) && Field("Card Holder: ", order_.CardHolder) &&
           Field("Expiration Date: ", order_.CardExpiry) && Field("Issuer: ", order_.CardIssuer) &&
           Field("Card Number: ", order_.CardNumber) && Empty();
  }

  bool Items() {
    if (!Next([](std::string_view l) { return TrimRight(l) == TrimRight(WorkHeaderLine); },
              "the items' heading") ||
        !Next([](std::string_view l) { return l == WorkDashLine; }, "the line of dashes")) {
      return false;
    }
    while (at_ < lines_.size() && !lines_[at_].Text.empty()) {
      ExportedItem item;
      if (!Next([&](std::string_view l) { return ReadItemLine(l, item); }, "an item line")) {
        return false;
      }
      order_.Items.push_back(std::move(item));
    }
    return Empty();
  }

  bool Totals() {
    auto total = [&](std::string_view label, std::string& amount) {
      return Next([&](std::string_view l) { return ReadTotalLine(l, label, amount); },
                  "the " + std::string(label.substr(0, label.find(':'))) + " line");
    };
    return total("SubTotal:", order_.SubTotal) && total("Tax:", order_.Tax) &&
           total("Shipping:", order_.Shipping) && total("Total: $", order_.Total);
  }

  const std::vector<NumberedLine>& lines_;
  ExportedOrder& order_;
  size_t at_ = 0;
  std::string why_;
};

// How a problem names its record: its place, its first line, its date and name when read.
std::string RecordName(int record, const std::vector<NumberedLine>& lines) {
  std::string name =
      "record " + std::to_string(record) + " (line " + std::to_string(lines.front().Number);
  ExportedOrder dated;
  if (ReadDateLine(lines.front().Text, dated)) {
    name += ", dated " + std::to_string(dated.Month) + "/" + std::to_string(dated.Day) + "/" +
            std::to_string(dated.Year) + " " + std::to_string(dated.Hour) + ":" +
            std::to_string(dated.Minute) + ":" + std::to_string(dated.Second);
  }
  if (lines.size() > 1 && lines[1].Text.starts_with("Name: ") && lines[1].Text.size() > 6) {
    name += ", " + platform::Cp437ToUtf8(lines[1].Text.substr(6));
  }
  return name + ")";
}

bool AllEmpty(const std::vector<NumberedLine>& lines) {
  for (const NumberedLine& l : lines) {
    if (!TrimRight(l.Text).empty()) return false;
  }
  return true;
}

// Take the lines gathered for one record: a whole order, or a problem.
void TakeRecord(std::vector<NumberedLine>& lines, int& records, OrdersReading& reading) {
  if (AllEmpty(lines)) {
    lines.clear();
    return;
  }
  if (!lines.front().Text.starts_with("Date: ")) {
    int last = lines.back().Number;
    std::string where =
        lines.front().Number == last
            ? "line " + std::to_string(last)
            : "lines " + std::to_string(lines.front().Number) + "-" + std::to_string(last);
    reading.Problems.push_back(where + ": no order record (no Date line); not exported");
    lines.clear();
    return;
  }
  ++records;
  bool incomplete = false;
  for (const NumberedLine& l : lines) incomplete = incomplete || l.Text == IncompleteOrderLine;
  ExportedOrder order;
  order.Record = records;
  order.Line = lines.front().Number;
  std::string why = incomplete
                        ? "it was closed off as an INCOMPLETE ORDER: the rest of it was never "
                          "stored"
                        : RecordReader(lines, order).Read();
  if (why.empty()) {
    reading.Orders.push_back(std::move(order));
  } else {
    reading.Problems.push_back(RecordName(records, lines) + ": " + why + "; not exported");
  }
  lines.clear();
}

// Append TEXT (CP437) to OUT as a JSON string in UTF-8.
void AppendJsonString(std::string& out, std::string_view text) {
  std::string utf8 = platform::Cp437ToUtf8(text);
  out.push_back('"');
  for (char c : utf8) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      constexpr const char* Hex = "0123456789abcdef";
      out += "\\u00";
      out.push_back(Hex[u >> 4]);
      out.push_back(Hex[u & 15]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string IsoDate(const ExportedOrder& o) {
  std::string year = std::to_string(o.Year);
  while (year.size() < 4) year.insert(0, "0");
  return year + "-" + TwoDigits(o.Month) + "-" + TwoDigits(o.Day);
}

std::string IsoTime(const ExportedOrder& o) {
  return TwoDigits(o.Hour) + ":" + TwoDigits(o.Minute) + ":" + TwoDigits(o.Second);
}

std::string ShownCardNumber(const ExportedOrder& o, bool full) {
  return full ? o.CardNumber : MaskCardNumber(o.CardNumber);
}

// Append TEXT to OUT as one CSV field in UTF-8: quoted when it holds a comma, a quote or a line
// end, the quotes doubled (RFC 4180). A caller's text that a spreadsheet would take as a formula
// (it begins with =, +, -, @, a tab or a CR) gets an apostrophe in front, so it stays text.
void AppendCsvField(std::string& out, std::string_view text, bool callerText = true) {
  std::string utf8 = platform::Cp437ToUtf8(text);
  if (callerText && !utf8.empty() &&
      std::string_view("=+-@\t\r").find(utf8[0]) != std::string_view::npos) {
    utf8.insert(0, "'");
  }
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
    out += utf8;
    return;
  }
  out.push_back('"');
  for (char c : utf8) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

OrdersReading ReadOrders(platform::ByteSource& in) {
  OrdersReading reading;
  std::vector<NumberedLine> lines;
  int records = 0;
  int number = 0;
  while (!platform::AtTextEnd(in)) {
    // Read longer than the door's 255 characters only to find a Date line behind junk.
    std::string line = platform::ReadDosLine(in, JunkLineMax);
    ++number;
    if (line.starts_with('\f')) {
      TakeRecord(lines, records, reading);
    } else {
      // A Date line always begins a record: what came before it is taken as it is. Junk
      // without a line end of its own (a block of zeros a crash left) may stand in front of it.
      size_t date = line.find("Date: ");
      ExportedOrder dated;
      if (date != 0 && date != std::string::npos && ReadDateLine(line.substr(date), dated)) {
        lines.push_back({number, line.substr(0, std::min<size_t>(date, 255))});
        line.erase(0, date);
      }
      if (line.size() > 255) line.resize(255);
      if (line.starts_with("Date: ") && !lines.empty()) TakeRecord(lines, records, reading);
      lines.push_back({number, std::move(line)});
    }
  }
  TakeRecord(lines, records, reading);
  reading.Lines = number;
  if (in.Peek() == EndOfText) {
    in.Skip();
    if (in.Peek() >= 0) {
      reading.Problems.push_back("line " + std::to_string(number + 1) +
                                 ": an end-of-text mark (1Ah) ends the text here; nothing "
                                 "after it is read");
    }
  }
  return reading;
}

std::string MaskCardNumber(std::string_view number) {
  std::string digits;
  for (char c : number) {
    if (IsDigit(c)) digits.push_back(c);
  }
  if (number.empty()) return "";
  if (digits.size() <= 4) return "****";
  return std::string(digits.size() - 4, '*') + digits.substr(digits.size() - 4);
}

bool ParseOrderMoment(std::string_view text, OrderMoment& m) {
  m = OrderMoment{};
  std::string_view rest = text;
  bool date = false;
  if (rest.size() >= 10 && rest[4] == '-') {
    date = TakeNumber(rest, m.Year) && TakeText(rest, "-") && TakeNumber(rest, m.Month) &&
           TakeText(rest, "-") && TakeNumber(rest, m.Day);
  } else {
    // The year in full, as the Date lines have it: a two-digit year (26) could be 1926 or 2026.
    date = TakeNumber(rest, m.Month) && TakeText(rest, "/") && TakeNumber(rest, m.Day) &&
           TakeText(rest, "/");
    size_t yearFrom = rest.size();
    date = date && TakeNumber(rest, m.Year) && yearFrom - rest.size() == 4;
  }
  if (!date || m.Month < 1 || m.Month > 12 || m.Day < 1 || m.Day > 31) return false;
  if (rest.empty()) return true;
  if (!TakeText(rest, " ") && !TakeText(rest, "T")) return false;
  if (!TakeNumber(rest, m.Hour) || !TakeText(rest, ":") || !TakeNumber(rest, m.Minute)) {
    return false;
  }
  if (!rest.empty() && (!TakeText(rest, ":") || !TakeNumber(rest, m.Second))) return false;
  return rest.empty() && m.Hour <= 23 && m.Minute <= 59 && m.Second <= 60;
}

bool PlacedAtOrAfter(const ExportedOrder& o, const OrderMoment& from) {
  return std::tie(o.Year, o.Month, o.Day, o.Hour, o.Minute, o.Second) >=
         std::tie(from.Year, from.Month, from.Day, from.Hour, from.Minute, from.Second);
}

std::string OrdersAsJson(const std::vector<ExportedOrder>& orders, bool fullCardNumbers) {
  std::string out = "[";
  for (size_t i = 0; i < orders.size(); ++i) {
    const ExportedOrder& o = orders[i];
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"record\": " + std::to_string(o.Record) + ", \"line\": " + std::to_string(o.Line);
    out += ", \"date\": \"" + IsoDate(o) + "\", \"time\": \"" + IsoTime(o) + "\"";
    auto field = [&](const char* name, std::string_view value) {
      out += ", \"";
      out += name;
      out += "\": ";
      AppendJsonString(out, value);
    };
    field("name", o.Name);
    field("address1", o.Address1);
    field("address2", o.Address2);
    field("city", o.City);
    field("state", o.State);
    field("zip", o.Zip);
    field("phone", o.Phone);
    out += o.Card ? ", \"payment\": \"card\", \"card\": {"
                  : ", \"payment\": \"cheque\", \"card\": null";
    if (o.Card) {
      out += "\"type\": ";
      AppendJsonString(out, o.CardType);
      field("holder", o.CardHolder);
      field("expiry", o.CardExpiry);
      field("issuer", o.CardIssuer);
      field("number", ShownCardNumber(o, fullCardNumbers));
      out += "}";
    }
    out += ",\n   \"items\": [";
    for (size_t k = 0; k < o.Items.size(); ++k) {
      const ExportedItem& item = o.Items[k];
      out += k == 0 ? "" : ", ";
      out += "{\"quantity\": " + item.Quantity + ", \"description\": ";
      AppendJsonString(out, item.Description);
      out += ", \"catalog_number\": ";
      AppendJsonString(out, item.CatalogNumber);
      out += ", \"price\": " + item.Price + ", \"amount\": " + item.Amount + "}";
    }
    out += "],\n   \"subtotal\": " + o.SubTotal + ", \"tax\": " + o.Tax +
           ", \"shipping\": " + o.Shipping + ", \"total\": " + o.Total + "}";
  }
  out += orders.empty() ? "]\n" : "\n]\n";
  return out;
}

std::string OrdersAsCsv(const std::vector<ExportedOrder>& orders, bool fullCardNumbers) {
  std::string out =
      "record,date,time,name,address1,address2,city,state,zip,phone,payment,card_type,"
      "card_holder,card_expiry,card_issuer,card_number,quantity,description,catalog_number,"
      "price,amount,subtotal,tax,shipping,total\r\n";
  for (const ExportedOrder& o : orders) {
    std::vector<ExportedItem> items = o.Items;
    if (items.empty()) items.emplace_back();
    for (const ExportedItem& item : items) {
      out += std::to_string(o.Record) + "," + IsoDate(o) + "," + IsoTime(o);
      for (std::string_view text :
           {std::string_view(o.Name), std::string_view(o.Address1), std::string_view(o.Address2),
            std::string_view(o.City), std::string_view(o.State), std::string_view(o.Zip),
            std::string_view(o.Phone)}) {
        out += ",";
        AppendCsvField(out, text);
      }
      out += o.Card ? ",card" : ",cheque";
      std::string number = o.Card ? ShownCardNumber(o, fullCardNumbers) : "";
      for (std::string_view text : {std::string_view(o.CardType), std::string_view(o.CardHolder),
                                    std::string_view(o.CardExpiry), std::string_view(o.CardIssuer),
                                    std::string_view(number)}) {
        out += ",";
        AppendCsvField(out, text);
      }
      out += "," + item.Quantity + ",";
      AppendCsvField(out, item.Description);
      out += ",";
      AppendCsvField(out, item.CatalogNumber);
      out += "," + item.Price + "," + item.Amount + "," + o.SubTotal + "," + o.Tax + "," +
             o.Shipping + "," + o.Total + "\r\n";
    }
  }
  return out;
}

}  // namespace cordavel
