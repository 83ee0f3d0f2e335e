/*
 * Turns orders already read back from the orders file into one text, JSON or CSV, and supplies the
 * two steps that choose orders by time: parsing a moment and comparing an order with it. Both
 * exports walk the orders in the order given, build the whole result in memory and return it, so
 * nothing is written from here. Text fields pass through an append helper that converts CP437 to
 * UTF-8 before escaping for the format, while quantities and money are copied as the strings they
 * are. Both take the card number from the same helper, so masking is decided in one place.
 */
#include "ordering/orders_export.h"

#include <tuple>

#include "ordering/order_record.h"
#include "text/cp437.h"

namespace cordavel {

namespace {

// Append TEXT (CP437) to OUT as a JSON string in UTF-8.
void AppendJsonString(std::string& out, std::string_view text) {
  std::string utf8 = platform::Cp437ToUtf8(text);
  out.push_back('"');
  for (char c : utf8) {
    // The bytes of a multi-byte UTF-8 character are 80h and up; as a signed char they would be
    // negative and fall into the control character branch below.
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

// VALUE with at least two digits.
std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// The date O was placed as YYYY-MM-DD.
std::string IsoDate(const StoredOrder& o) {
  std::string year = std::to_string(o.Placed.Year);
  while (year.size() < 4) year.insert(0, "0");
  return year + "-" + TwoDigits(o.Placed.Month) + "-" + TwoDigits(o.Placed.Day);
}

// The time O was placed as HH:MM:SS.
std::string IsoTime(const StoredOrder& o) {
  return TwoDigits(o.Placed.Hour) + ":" + TwoDigits(o.Placed.Minute) + ":" +
         TwoDigits(o.Placed.Second);
}

// O's card number as it is written out: whole when FULL, otherwise masked; empty for a cheque.
std::string ShownCardNumber(const StoredOrder& o, bool full) {
  if (!o.Card) return "";
  return full ? o.Card->Number : MaskCardNumber(o.Card->Number);
}

// Append TEXT to OUT as one CSV field in UTF-8: quoted when it holds a comma, a quote or a line
// end, the quotes doubled (RFC 4180). A caller's text that a spreadsheet would take as a formula
// (it begins with =, +, -, @, a tab or a CR) gets an apostrophe in front, so it stays text.
void AppendCsvField(std::string& out, std::string_view text, bool callerText = true) {
  std::string utf8 = platform::Cp437ToUtf8(text);
  // Done before the quoting, so that the apostrophe lands inside the quotes: =1,2 becomes "'=1,2".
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

std::string MaskCardNumber(std::string_view number) {
  std::string digits;
  for (char c : number) {
    if (IsDigit(c)) digits.push_back(c);
  }
  // An empty number stays empty, but one with characters and no digits still gives "****". With 12
  // digits, 1234 5678 9012 becomes ********9012.
  if (number.empty()) return "";
  if (digits.size() <= 4) return "****";
  return std::string(digits.size() - 4, '*') + digits.substr(digits.size() - 4);
}

bool ParseOrderMoment(std::string_view text, OrderMoment& m) {
  // Fields not given stay 0, so a date alone means midnight and takes in that whole day. On a
  // false result M may be partly filled.
  m = OrderMoment{};
  std::string_view rest = text;
  bool date = false;
  // The dash in fifth place tells the year-first form. 2026-3-7 has only eight characters, so it
  // goes to the other branch and fails there for want of a slash.
  if (rest.size() >= 10 && rest[4] == '-') {
    date = TakeNumber(rest, m.Year) && TakeText(rest, "-") && TakeNumber(rest, m.Month) &&
           TakeText(rest, "-") && TakeNumber(rest, m.Day);
  } else {
    // The year in full, as the Date lines have it: a two-digit year (26) could be 1926 or 2026.
    date = TakeNumber(rest, m.Month) && TakeText(rest, "/") && TakeNumber(rest, m.Day) &&
           TakeText(rest, "/");
    // The shrinking of REST counts the year's digits: for 3/7/2026 it goes from 4 to 0 and passes,
    // for 3/7/26 from 2 to 0 and is refused.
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

bool PlacedAtOrAfter(const Order& o, const OrderMoment& from) {
  // Compared field by field from the year down; the first difference decides, and an equal moment
  // counts as at or after.
  return std::tie(o.Placed.Year, o.Placed.Month, o.Placed.Day, o.Placed.Hour, o.Placed.Minute,
                  o.Placed.Second) >=
         std::tie(from.Year, from.Month, from.Day, from.Hour, from.Minute, from.Second);
}

std::string OrdersAsJson(const std::vector<StoredOrder>& orders, bool fullCardNumbers) {
  std::string out = "[";
  for (size_t i = 0; i < orders.size(); ++i) {
    const StoredOrder& o = orders[i];
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"record\": " + std::to_string(o.Record) + ", \"line\": " + std::to_string(o.Line);
    out += ", \"date\": \"" + IsoDate(o) + "\", \"time\": \"" + IsoTime(o) + "\"";
    // Starts with a comma, so it can't write the first member of an object; NAME goes in unescaped
    // and must be a plain key.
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
      // The first member of the card object, written by hand because FIELD would put a comma after
      // the brace.
      out += "\"type\": ";
      AppendJsonString(out, o.Card->Type);
      field("holder", o.Card->Holder);
      field("expiry", o.Card->Expiry);
      field("issuer", o.Card->Issuer);
      field("number", ShownCardNumber(o, fullCardNumbers));
      out += "}";
    }
    out += ",\n   \"items\": [";
    for (size_t k = 0; k < o.Items.size(); ++k) {
      const OrderItem& item = o.Items[k];
      out += k == 0 ? "" : ", ";
      // Quantity, price and amount, like the totals below, go in without quotes, so their strings
      // must already read as JSON numbers.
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

std::string OrdersAsCsv(const std::vector<StoredOrder>& orders, bool fullCardNumbers) {
  std::string out =
      "record,date,time,name,address1,address2,city,state,zip,phone,payment,card_type,"
      "card_holder,card_expiry,card_issuer,card_number,quantity,description,catalog_number,"
      "price,amount,subtotal,tax,shipping,total\r\n";
  for (const StoredOrder& o : orders) {
    std::vector<OrderItem> items = o.Items;
    // One blank item makes the loop below run once, so an order without items still gets its row.
    // ITEMS is a copy; the order itself is unchanged.
    if (items.empty()) items.emplace_back();
    for (const OrderItem& item : items) {
      out += std::to_string(o.Record) + "," + IsoDate(o) + "," + IsoTime(o);
      for (std::string_view text :
           {std::string_view(o.Name), std::string_view(o.Address1), std::string_view(o.Address2),
            std::string_view(o.City), std::string_view(o.State), std::string_view(o.Zip),
            std::string_view(o.Phone)}) {
        out += ",";
        AppendCsvField(out, text);
      }
      out += o.Card ? ",card" : ",cheque";
      // A cheque gets a blank card, which keeps the five card columns in place. CARD and NUMBER
      // are named locals because the views in the loop point into them.
      const OrderCard card = o.Card.value_or(OrderCard{});
      std::string number = ShownCardNumber(o, fullCardNumbers);
      for (std::string_view text : {std::string_view(card.Type), std::string_view(card.Holder),
                                    std::string_view(card.Expiry), std::string_view(card.Issuer),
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
