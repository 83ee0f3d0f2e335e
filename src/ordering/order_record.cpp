#include "ordering/order_record.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "terminal/text_util.h"
#include "text/cp437.h"

namespace cordavel {

// Whether C is a decimal digit.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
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

// Take EXPECTED from the front of TEXT; false when TEXT does not begin with it.
bool TakeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

namespace {

constexpr int EndOfText = 0x1A;
constexpr size_t JunkLineMax = 65536;

struct NumberedLine {
  int Number;
  std::string Text;
};

// TEXT without its leading blanks.
std::string_view TrimLeft(std::string_view text) {
  size_t from = text.find_first_not_of(' ');
  return from == std::string_view::npos ? std::string_view() : text.substr(from);
}

// TEXT without its trailing blanks.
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

// The Date line: "Date: M/D/YYYY  Time: H:M:S", each number without padding.
bool ReadDateLine(std::string_view line, platform::DateTime& o) {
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
bool ReadCityLine(std::string_view line, Order& order) {
  if (!TakeText(line, "City: ")) return false;
  size_t state = line.find("  State: ");
  if (state == std::string_view::npos) return false;
  size_t zip = line.find("  Zip Code: ", state + 9);
  if (zip == std::string_view::npos) return false;
  order.City = line.substr(0, state);
  order.State = line.substr(state + 9, zip - state - 9);
  order.Zip = line.substr(zip + 12);
  return true;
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
  RecordReader(const std::vector<NumberedLine>& lines, Order& order)
      : lines_(lines), order_(order) {}

  // Read the whole record; empty when it reads, otherwise why not.
  std::string Read() {
    if (!Next([&](std::string_view l) { return ReadDateLine(l, order_.Placed); },
              "the Date line")) {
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
  // Take the next line when TEST passes it; otherwise say that it is not WHAT.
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

  // Take the next line as LABEL and its VALUE.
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

  // Take the next line when it is empty.
  bool Empty() {
    return Next([](std::string_view l) { return l.empty(); }, "the empty line");
  }

  // Take the payment: the cheque line, or the five card lines; then the empty line.
  bool Payment() {
    if (at_ < lines_.size() && lines_[at_].Text == "Paying by Check or Money Order") {
      ++at_;
      return Empty();
    }
    OrderCard& card = order_.Card.emplace();
    return Field("Credit Card: ", card.Type) && Field("Card Holder: ", card.Holder) &&
           Field("Expiration Date: ", card.Expiry) && Field("Issuer: ", card.Issuer) &&
           Field("Card Number: ", card.Number) && Empty();
  }

  // Take the items' heading, the dashes, the item lines up to the empty line, and that line.
  bool Items() {
    if (!Next([](std::string_view l) { return TrimRight(l) == TrimRight(WorkHeaderLine); },
              "the items' heading") ||
        !Next([](std::string_view l) { return l == WorkDashLine; }, "the line of dashes")) {
      return false;
    }
    while (at_ < lines_.size() && !lines_[at_].Text.empty()) {
      OrderItem item;
      if (!Next([&](std::string_view l) { return ReadItemLine(l, item); }, "an item line")) {
        return false;
      }
      order_.Items.push_back(std::move(item));
    }
    return Empty();
  }

  // Take the four totals lines.
  bool Totals() {
    auto total = [&](std::string_view label, std::string& amount) {
      return Next([&](std::string_view l) { return ReadTotalLine(l, label, amount); },
                  "the " + std::string(label.substr(0, label.find(':'))) + " line");
    };
    return total("SubTotal:", order_.SubTotal) && total("Tax:", order_.Tax) &&
           total("Shipping:", order_.Shipping) && total("Total: $", order_.Total);
  }

  const std::vector<NumberedLine>& lines_;
  Order& order_;
  size_t at_ = 0;
  std::string why_;
};

// How a problem names its record: its place, its first line, its date and name when read.
std::string RecordName(int record, const std::vector<NumberedLine>& lines) {
  std::string name =
      "record " + std::to_string(record) + " (line " + std::to_string(lines.front().Number);
  platform::DateTime dated;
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

// Whether every one of LINES is empty or blank.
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
  StoredOrder order;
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

// TEXT right-aligned in WIDTH (a longer one is kept whole).
std::string PadLeft(std::string_view text, size_t width) {
  std::string padded(width > text.size() ? width - text.size() : 0, ' ');
  padded += text;
  return padded;
}

// A totals line of an AMOUNT as written.
std::string TotalText(std::string_view label, std::string_view amount) {
  return std::string(68 - label.size(), ' ') + std::string(label) + PadLeft(amount, 5);
}

// The parts of a record as they are made, and the length of the line the last part ends in.
struct PartsMade {
  std::vector<std::string> Parts;
  size_t LineLength = 0;
};

// Add TEXT to the last part, cut where its line reaches RecordLineMax.
void AddText(PartsMade& made, std::string_view text) {
  text = text.substr(0, RecordLineMax - std::min(RecordLineMax, made.LineLength));
  made.Parts.back() += text;
  made.LineLength += text.size();
}

// Add TEXT and a line end to the last part.
void AddLine(PartsMade& made, std::string_view text) {
  AddText(made, text);
  made.Parts.back() += "\r\n";
  made.LineLength = 0;
}

// Begin a new part with TEXT, its line to be ended later.
void StartPart(PartsMade& made, std::string_view text) {
  made.Parts.emplace_back();
  AddText(made, text);
}

// Add LABEL and VALUE as a part that is one whole line.
void LinePart(PartsMade& made, std::string_view label, std::string_view value) {
  StartPart(made, label);
  AddLine(made, value);
}

// The parts of the payment: each card answer, or the cheque line; then the empty line.
void AddPayment(PartsMade& made, const Order& order) {
  if (!order.Card) {
    LinePart(made, "Paying by Check or Money Order", "");
    AddLine(made, "");
    return;
  }
  LinePart(made, "Credit Card: ", order.Card->Type);
  LinePart(made, "Card Holder: ", order.Card->Holder);
  LinePart(made, "Expiration Date: ", order.Card->Expiry);
  LinePart(made, "Issuer: ", order.Card->Issuer);
  LinePart(made, "Card Number: ", order.Card->Number);
  AddLine(made, "");
}

// The part of the items and the totals, up to the END OF ORDER line.
void AddItemsAndTotals(PartsMade& made, const Order& order) {
  StartPart(made, "");
  AddLine(made, WorkHeaderLine);
  AddLine(made, WorkDashLine);
  for (const OrderItem& item : order.Items) AddLine(made, ItemLine(item));
  AddLine(made, "");
  AddLine(made, TotalText("SubTotal:  ", order.SubTotal));
  AddLine(made, TotalText("Tax:  ", order.Tax));
  AddLine(made, TotalText("Shipping:  ", order.Shipping));
  AddLine(made, TotalText("Total: $", order.Total));
  AddLine(made, EndOfOrderLine);
}

}  // namespace

bool EndsRecord(std::string_view line) {
  return line.starts_with('\f');
}

std::string DateLine(const platform::DateTime& now) {
  return "Date: " + std::to_string(now.Month) + "/" + std::to_string(now.Day) + "/" +
         std::to_string(now.Year) + "  Time: " + std::to_string(now.Hour) + ":" +
         std::to_string(now.Minute) + ":" + std::to_string(now.Second);
}

std::string AmountText(double amount) {
  return FormatAmount(amount, 0);
}

std::string TotalLine(std::string_view label, double amount) {
  return TotalText(label, AmountText(amount));
}

std::string ItemLine(const OrderItem& item) {
  if (item.Quantity.empty()) return item.Description;
  return PadLeft(item.Quantity, 3) + "  " + FitText(item.Description, 39) + "  " +
         FitText(item.CatalogNumber, 9) + "  " + PadLeft(item.Price, 7) + "  " +
         PadLeft(item.Amount, 7);
}

std::string ItemLine(int16_t quantity, std::string_view itemName, std::string_view catalogNumber,
                     double price) {
  return ItemLine(OrderItem{std::to_string(quantity), std::string(itemName),
                            std::string(catalogNumber), AmountText(price),
                            AmountText(quantity * price)});
}

bool ReadItemLine(std::string_view line, OrderItem& item) {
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

std::vector<std::string> RecordParts(const Order& order) {
  PartsMade made;
  LinePart(made, DateLine(order.Placed), "");
  LinePart(made, "Name: ", order.Name);
  LinePart(made, "Address1: ", order.Address1);
  LinePart(made, "Address2: ", order.Address2);
  // City, state and zip code share one line, a part each.
  StartPart(made, "City: ");
  AddText(made, order.City);
  StartPart(made, "  State: ");
  AddText(made, order.State);
  StartPart(made, "  Zip Code: ");
  AddLine(made, order.Zip);
  LinePart(made, "Phone: ", order.Phone);
  AddLine(made, "");
  AddPayment(made, order);
  AddItemsAndTotals(made, order);
  LinePart(made, "\f", "");
  return made.Parts;
}

std::string RecordText(const Order& order) {
  std::string text;
  for (const std::string& part : RecordParts(order)) text += part;
  return text;
}

OrdersReading ReadOrders(platform::ByteSource& in) {
  OrdersReading reading;
  std::vector<NumberedLine> lines;
  int records = 0;
  int number = 0;
  while (!platform::AtTextEnd(in)) {
    // Read longer than the door's 255 characters only to find a Date line behind junk.
    std::string line = platform::ReadDosLine(in, JunkLineMax);
    ++number;
    if (EndsRecord(line)) {
      TakeRecord(lines, records, reading);
    } else {
      // A Date line always begins a record: what came before it is taken as it is. Junk
      // without a line end of its own (a block of zeros a crash left) may stand in front of it.
      size_t date = line.find("Date: ");
      platform::DateTime dated;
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

std::string ClosingForTail(std::string_view tail) {
  // A file that an editor ended with the end-of-text mark gets the new lines in place of the
  // first 1Ah in its last 128 bytes, so the text looked at ends there.
  size_t markFrom = tail.size() > 128 ? tail.size() - 128 : 0;
  size_t mark = tail.find('\x1a', markFrom);
  if (mark != std::string_view::npos) tail = tail.substr(0, mark);
  if (tail.empty()) return "";
  bool lineEnded = false;
  if (tail.ends_with("\r\n")) {
    tail.remove_suffix(2);
    lineEnded = true;
  } else if (tail.back() == '\r' || tail.back() == '\n') {
    tail.remove_suffix(1);
    lineEnded = true;
  }
  size_t lineStart = tail.find_last_of("\r\n");
  std::string_view lastLine =
      lineStart == std::string_view::npos ? tail : tail.substr(lineStart + 1);
  std::string closing = lineEnded ? "" : "\r\n";
  if (EndsRecord(lastLine)) return closing;
  if (lineEnded && lastLine == EndOfOrderLine) return closing + "\f\r\n";
  closing += IncompleteOrderLine;
  closing += "\r\n";
  closing += EndOfOrderLine;
  closing += "\r\n\f\r\n";
  return closing;
}

}  // namespace cordavel
