/*
 * Checks that stored order records are read back from text, filtered by date and written out as
 * JSON and CSV. The helpers build records with the same line writers that the door uses, so a
 * change in the stored layout shows up here; Read then turns the bytes into an OrdersReading with
 * the whole orders and the problem messages. The tests go from a plain round trip through damaged
 * files, card masking and date parsing to the two output formats. Line numbers in the expected
 * messages rest on the record lengths that RecordLines gives.
 */
#include "ordering/orders_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ordering/order_record.h"
#include "ordering/work_file.h"

namespace cordavel::testing {
namespace {

// Ends each line with CR LF, the last one included, so texts can be joined end to end without
// merging lines.
std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The lines of a record as the door writes them, with the door's own line writers.
std::vector<std::string> RecordLines(const std::string& name, bool card,
                                     const std::vector<std::string>& items, double sub, double tax,
                                     double shipping,
                                     platform::DateTime when = {1992, 3, 7, 9, 5, 3, 0}) {
  std::vector<std::string> lines = {DateLine(when),
                                    "Name: " + name,
                                    "Address1: ROUTE 2, BOX 118",
                                    "Address2: ",
                                    "City: SPRINGFIELD  State: TX  Zip Code: 75201",
                                    "Phone: 214-555-0187",
                                    ""};
  if (card) {
    for (const char* line :
         {"Credit Card: VISA", "Card Holder: JANE Q PUBLIC", "Expiration Date: 04/28",
          "Issuer: FIRST STATE BANK", "Card Number: 4111 1111 1111 1234", ""}) {
      lines.push_back(line);
    }
  } else {
    lines.push_back("Paying by Check or Money Order");
    lines.push_back("");
  }
  lines.push_back(WorkHeaderLine);
  lines.push_back(WorkDashLine);
  lines.insert(lines.end(), items.begin(), items.end());
  lines.push_back("");
  lines.push_back(TotalLine("SubTotal:  ", sub));
  lines.push_back(TotalLine("Tax:  ", tax));
  lines.push_back(TotalLine("Shipping:  ", shipping));
  // The total is summed before rounding: 179.85 + 14.837625 + 7.45 is 202.137625, which is stored
  // as 202.14.
  lines.push_back(TotalLine("Total: $", sub + tax + shipping));
  lines.push_back(EndOfOrderLine);
  lines.push_back("\f");
  return lines;
}

// A whole record with two items, 24 lines long when paid by card. The subtotal is 2 x 64.95 +
// 49.95 = 179.85, and the tax has more than two decimals so that its rounding to 14.84 is tested
// as well.
std::string Record(const std::string& name, bool card = true,
                   platform::DateTime when = {1992, 3, 7, 9, 5, 3, 0}) {
  return DosText(
      RecordLines(name, card,
                  {ItemLine(2, "Wool Blanket, Queen Size, Forest Green", "GS-1042", 64.95),
                   ItemLine(1, "Cast-Iron Dutch Oven, 5 Quart", "CI-0500", 49.95)},
                  179.85, 14.837625, 7.45, when));
}

// Runs the reader over bytes in memory, so a test needs no file and can include zero bytes and
// other junk.
OrdersReading Read(std::string_view bytes) {
  platform::StringSource in(bytes);
  return ReadOrders(in);
}

std::vector<std::string> Names(const OrdersReading& reading) {
  std::vector<std::string> names;
  for (const StoredOrder& o : reading.Orders) names.push_back(o.Name);
  return names;
}

TEST(ReadOrders, GivesBackEveryFieldAndAmountOfTheRecordsTheDoorWrites) {
  // One card order and one cheque order. The second strains the item columns: -2 x 12.95 = -25.90
  // and 1000 x 1234.50 = 1234500.00 add up to 1234474.10.
  std::string file =
      Record("JANE Q. PUBLIC") +
      DosText(RecordLines("JOHN SMITH", false,
                          {ItemLine(-2, "Pail", "HW-0910", 12.95),
                           ItemLine(1000, std::string(45, 'X'), "ABCDEFGHIJKL", 1234.5)},
                          1234474.1, 0, 0, {2026, 12, 22, 23, 59, 0, 0}));
  OrdersReading reading = Read(file);
  // The front() call is evaluated only when the check fails, and then there is a first problem to
  // show.
  EXPECT_TRUE(reading.Problems.empty()) << reading.Problems.front();
  ASSERT_EQ(reading.Orders.size(), 2u);

  const StoredOrder& a = reading.Orders[0];
  EXPECT_EQ(a.Record, 1);
  EXPECT_EQ(a.Line, 1);
  EXPECT_EQ(std::vector<int>({a.Placed.Year, a.Placed.Month, a.Placed.Day, a.Placed.Hour,
                              a.Placed.Minute, a.Placed.Second}),
            std::vector<int>({1992, 3, 7, 9, 5, 3}));
  EXPECT_EQ(a.Name, "JANE Q. PUBLIC");
  EXPECT_EQ(a.Address1, "ROUTE 2, BOX 118");
  EXPECT_EQ(a.Address2, "");
  EXPECT_EQ(a.City, "SPRINGFIELD");
  EXPECT_EQ(a.State, "TX");
  EXPECT_EQ(a.Zip, "75201");
  EXPECT_EQ(a.Phone, "214-555-0187");
  ASSERT_TRUE(a.Card.has_value());
  EXPECT_EQ(a.Card->Type, "VISA");
  EXPECT_EQ(a.Card->Holder, "JANE Q PUBLIC");
  EXPECT_EQ(a.Card->Expiry, "04/28");
  EXPECT_EQ(a.Card->Issuer, "FIRST STATE BANK");
  EXPECT_EQ(a.Card->Number, "4111 1111 1111 1234");
  ASSERT_EQ(a.Items.size(), 2u);
  EXPECT_EQ(a.Items[0].Quantity, "2");
  EXPECT_EQ(a.Items[0].Description, "Wool Blanket, Queen Size, Forest Green");
  EXPECT_EQ(a.Items[0].CatalogNumber, "GS-1042");
  EXPECT_EQ(a.Items[0].Price, "64.95");
  EXPECT_EQ(a.Items[0].Amount, "129.90");
  EXPECT_EQ(a.SubTotal, "179.85");
  EXPECT_EQ(a.Tax, "14.84");
  EXPECT_EQ(a.Shipping, "7.45");
  EXPECT_EQ(a.Total, "202.14");

  // A negative quantity, a wide quantity that moves its line right, cut texts, wide amounts.
  const StoredOrder& b = reading.Orders[1];
  EXPECT_EQ(b.Record, 2);
  EXPECT_FALSE(b.Card.has_value());
  ASSERT_EQ(b.Items.size(), 2u);
  EXPECT_EQ(b.Items[0].Quantity, "-2");
  EXPECT_EQ(b.Items[0].Amount, "-25.90");
  EXPECT_EQ(b.Items[1].Quantity, "1000");
  // Of the 45 characters given, 39 come back; the catalogue number of 12 letters likewise comes
  // back as 9.
  EXPECT_EQ(b.Items[1].Description, std::string(39, 'X'));
  EXPECT_EQ(b.Items[1].CatalogNumber, "ABCDEFGHI");
  EXPECT_EQ(b.Items[1].Price, "1234.50");
  EXPECT_EQ(b.Items[1].Amount, "1234500.00");
  EXPECT_EQ(b.SubTotal, "1234474.10");
  EXPECT_EQ(b.Total, "1234474.10");
}

TEST(ReadOrders, NamesEachDamagedRecordAndStillGivesEveryWholeOne) {
  std::string cut = DosText({DateLine({2026, 1, 2, 3, 4, 5, 0}), "Name: CUT SHORT", "Address1: X"});
  std::string closedOff = cut + DosText({IncompleteOrderLine, EndOfOrderLine, "\f"});
  std::string whole = Record("WHOLE");
  std::string junk;
  // The explicit length of 18 is needed because the text starts with a zero byte. Each of the 20
  // copies holds two lines, so the junk fills 40 lines: 25 to 64 after one whole record.
  for (int i = 0; i < 20; ++i) junk += std::string("\x00\x01\xff\xfe garbage\r\n\x7f\x80\r\n", 18);
  std::vector<std::string> lines =
      RecordLines("BAD ITEM", true, {"  1  not an item line"}, 1, 0, 0);
  std::string badItem = DosText(lines);
  std::string noEnd = Record("NO END");
  // Removes the line with its CR LF, hence the + 2, and leaves the form feed as the only sign that
  // the record is over.
  noEnd.erase(noEnd.find(EndOfOrderLine), std::string(EndOfOrderLine).size() + 2);
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> orders;
    std::vector<std::string> problems;  // a piece of each message, in order
  } cases[] = {
      {"closed off as incomplete",
       whole + closedOff + whole,
       {"WHOLE", "WHOLE"},
       {"record 2 (line 25, dated 1/2/2026 3:4:5, CUT SHORT): it was closed off as an "
        "INCOMPLETE ORDER"}},
      {"cut short at the end of the file",
       whole + cut,
       {"WHOLE"},
       {"record 2 (line 25, dated 1/2/2026 3:4:5, CUT SHORT): it ends without its END OF ORDER "
        "line; not exported"}},
      {"cut short and followed by the next record",
       cut + whole,
       {"WHOLE"},
       {"record 1 (line 1, dated 1/2/2026 3:4:5, CUT SHORT): it ends without its END OF ORDER"}},
      {"no END OF ORDER line before the form feed",
       noEnd + whole,
       {"WHOLE"},
       {"record 1 (line 1, dated 3/7/1992 9:5:3, NO END): it ends without its END OF ORDER"}},
      {"binary junk between records",
       whole + junk + whole,
       {"WHOLE", "WHOLE"},
       {"lines 25-64: no order record (no Date line)"}},
      {"junk without a line end before a Date line",
       whole + std::string(512, '\0') + whole,
       {"WHOLE", "WHOLE"},
       {"line 25: no order record (no Date line)"}},
      {"binary junk in place of a line",
       badItem + whole,
       {"WHOLE"},
       {"record 1 (line 1, dated 3/7/1992 9:5:3, BAD ITEM): line 16 is not an item line"}},
      {"a line after the END OF ORDER line",
       whole.substr(0, whole.size() - 3) + "extra\r\n\f\r\n" + whole,
       {"WHOLE"},
       {"line 24 follows its END OF ORDER line"}},
      {"an end-of-text mark in the middle",
       whole + "\x1a" + whole,
       {"WHOLE"},
       {"line 25: an end-of-text mark (1Ah) ends the text here"}},
      {"an editor's end-of-text mark at the end", whole + "\x1a", {"WHOLE"}, {}},
      {"form feed edited to an LF line end",
       whole.substr(0, whole.size() - 2) + "\n" + whole,
       {"WHOLE", "WHOLE"},
       {}},
      {"no form feed after the last record", whole.substr(0, whole.size() - 3), {"WHOLE"}, {}},
      {"blank lines between records", whole + "\r\n\r\n" + whole, {"WHOLE", "WHOLE"}, {}},
      {"empty file", "", {}, {}},
  };
  for (const Case& c : cases) {
    OrdersReading reading = Read(c.file);
    EXPECT_EQ(Names(reading), c.orders) << c.name;
    // The counts have to match before the loop below indexes Problems.
    ASSERT_EQ(reading.Problems.size(), c.problems.size()) << c.name;
    for (size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_NE(reading.Problems[i].find(c.problems[i]), std::string::npos)
          << c.name << ": " << reading.Problems[i];
    }
  }
}

// Spaces and dashes are dropped, so 16 digits give 12 asterisks and four digits. The text 1234
// shows nothing, since its last four digits would be the whole number; empty text stays empty.
TEST(MaskCardNumber, KeepsOnlyTheLastFourDigits) {
  struct Case {
    const char* number;
    const char* want;
  } cases[] = {
      {"4111 1111 1111 1234", "************1234"},
      {"4111-1111-1111-1234", "************1234"},
      {"5500000000000004", "************0004"},
      {"12345", "*2345"},
      {"1234", "****"},
      {"NONE", "****"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskCardNumber(c.number), c.want) << c.number;
}

// Missing time parts count as zero, but an hour needs its minutes. Ranges are checked, so month 13
// and 24:00 are refused, and the whole text has to match, which is why a trailing x fails.
TEST(ParseOrderMoment, TakesIsoAndTheRecordsOwnDatesWithAnOptionalTime) {
  struct Case {
    const char* text;
    bool ok;
    OrderMoment want;
  } cases[] = {
      {"2026-12-22", true, {2026, 12, 22, 0, 0, 0}},
      {"2026-12-22T14:05", true, {2026, 12, 22, 14, 5, 0}},
      {"2026-12-22 14:05:09", true, {2026, 12, 22, 14, 5, 9}},
      {"12/22/2026", true, {2026, 12, 22, 0, 0, 0}},
      {"3/7/1992 9:05", true, {1992, 3, 7, 9, 5, 0}},
      {"2026-13-01", false, {}},
      {"2026-12-32", false, {}},
      {"2026-12-22 24:00", false, {}},
      {"2026-12-22 14", false, {}},
      {"2026-12-22x", false, {}},
      {"12/22/26", false, {}},  // the year in full only: 26 is neither 1926 nor 2026 for sure
      {"12/22/026", false, {}},
      {"12/22/20261", false, {}},
      {"26-12-22", false, {}},
      {"yesterday", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    OrderMoment m;
    ASSERT_EQ(ParseOrderMoment(c.text, m), c.ok) << c.text;
    // For a refused text only the answer counts; what m then holds is not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(std::vector<int>({m.Year, m.Month, m.Day, m.Hour, m.Minute, m.Second}),
              std::vector<int>({c.want.Year, c.want.Month, c.want.Day, c.want.Hour, c.want.Minute,
                                c.want.Second}))
        << c.text;
  }
}

TEST(PlacedAtOrAfter, KeepsOrdersFromTheMomentOn) {
  // BEFORE is one second too early and AT falls on the limit itself, which is included. AFTER has
  // a smaller month and day than the limit, so it is kept only if the year is compared first.
  OrdersReading reading = Read(Record("BEFORE", true, {2026, 12, 21, 23, 59, 59, 0}) +
                               Record("AT", true, {2026, 12, 22, 0, 0, 0, 0}) +
                               Record("AFTER", true, {2027, 1, 1, 0, 0, 0, 0}));
  OrderMoment from;
  ASSERT_TRUE(ParseOrderMoment("2026-12-22", from));
  std::vector<std::string> kept;
  for (const StoredOrder& o : reading.Orders) {
    if (PlacedAtOrAfter(o, from)) kept.push_back(o.Name);
  }
  EXPECT_EQ(kept, std::vector<std::string>({"AT", "AFTER"}));
}

TEST(OrdersAsJson, EscapesAndConvertsTextAndMasksCardNumbersUnlessAsked) {
  // Byte 81h is the u with umlaut in code page 437 and comes out as the UTF-8 bytes C3 BC, while
  // the quotation marks and the backslash each get a backslash in front.
  OrdersReading reading = Read(Record("JANE \"Q\" \\ M\x81LLER") + Record("CHEQUE", false));
  ASSERT_EQ(reading.Orders.size(), 2u);
  std::string masked = OrdersAsJson(reading.Orders, false);
  EXPECT_NE(masked.find("\"name\": \"JANE \\\"Q\\\" \\\\ M\xc3\xbcLLER\""), std::string::npos)
      << masked;
  EXPECT_NE(masked.find("\"number\": \"************1234\""), std::string::npos);
  EXPECT_EQ(masked.find("4111"), std::string::npos);
  EXPECT_NE(masked.find("\"payment\": \"cheque\", \"card\": null"), std::string::npos);
  EXPECT_NE(masked.find("{\"quantity\": 2, \"description\": \"Wool Blanket, Queen Size, Forest "
                        "Green\", \"catalog_number\": \"GS-1042\", \"price\": 64.95, \"amount\": "
                        "129.90}"),
            std::string::npos);
  EXPECT_NE(masked.find("\"subtotal\": 179.85, \"tax\": 14.84, \"shipping\": 7.45, \"total\": "
                        "202.14}"),
            std::string::npos);
  std::string full = OrdersAsJson(reading.Orders, true);
  EXPECT_NE(full.find("\"number\": \"4111 1111 1111 1234\""), std::string::npos);
  EXPECT_EQ(OrdersAsJson({}, false), "[]\n");
}

TEST(OrdersAsCsv, WritesOneQuotedRowPerItemWithTheOrderRepeated) {
  // The first name needs several kinds of care: its comma and quotation marks make the field
  // quoted with the marks doubled, and its leading equals sign gets an apostrophe in front, so
  // that a spreadsheet takes it as text and not as a formula.
  OrdersReading reading = Read(Record("=HYPERLINK(\"X\"),") + Record("CHEQUE", false));
  ASSERT_EQ(reading.Orders.size(), 2u) << reading.Problems.front();
  std::string csv = OrdersAsCsv(reading.Orders, false);
  std::vector<std::string> rows;
  // Splits at CR LF and moves past each pair; a last row without one fails the test instead of
  // being dropped.
  for (size_t at = 0; at < csv.size();) {
    size_t end = csv.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every row ends with CR LF";
    rows.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  // One header row and two items for each of two orders: 1 + 2 x 2 = 5.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[0].starts_with("record,date,time,name,"));
  EXPECT_EQ(rows[1],
            "1,1992-03-07,09:05:03,\"'=HYPERLINK(\"\"X\"\"),\",\"ROUTE 2, BOX 118\",,SPRINGFIELD,"
            "TX,75201,214-555-0187,card,VISA,JANE Q PUBLIC,04/28,FIRST STATE BANK,"
            "************1234,2,\"Wool Blanket, Queen Size, Forest Green\",GS-1042,64.95,129.90,"
            "179.85,14.84,7.45,202.14");
  EXPECT_TRUE(
      rows[2].ends_with(",1,\"Cast-Iron Dutch Oven, 5 Quart\",CI-0500,49.95,49.95,179.85,"
                        "14.84,7.45,202.14"));
  EXPECT_TRUE(rows[3].starts_with("2,1992-03-07,09:05:03,CHEQUE,")) << rows[3];
  // The cheque order leaves its five card columns empty, so the quantity 2 keeps its place under
  // the header.
  EXPECT_NE(rows[3].find(",cheque,,,,,,2,"), std::string::npos) << rows[3];
  EXPECT_NE(OrdersAsCsv(reading.Orders, true).find(",4111 1111 1111 1234,"), std::string::npos);
}

}  // namespace
}  // namespace cordavel::testing
