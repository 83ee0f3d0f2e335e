/*
 * Checks how an order grows in WORK.DAT: the typed quantity is read, the item is laid out in fixed
 * columns, its line is added below a header and read back as an item, and the order is cancelled.
 * The tests with a fixture run the code against a scripted caller, then look at the file, the text
 * sent and the global CurrentOrder. That record and the file last through a test, so loops that
 * need a fresh start reset them by hand.
 */
#include "ordering/work_file.h"

#include <cstdio>

#include "shop_fixture.h"

namespace cordavel::testing {
namespace {

const std::string Header = WorkHeaderLine;
const std::string Dashes(80, '-');

TEST(WorkFileLayout, HeaderAndDashesAreTheRecapColumns) {
  EXPECT_EQ(Header.size(), 78u);
  EXPECT_TRUE(Header.ends_with("Amount    "));
  // Offset 46 is also where an item line puts its catalogue number: 3 columns of quantity, 39 of
  // name and two gaps of 2.
  EXPECT_EQ(Header.find("Catalog #"), 46u);
  EXPECT_EQ(std::string(WorkDashLine), Dashes);
}

// A leading blank is skipped but a trailing one spoils the number, and $ starts a hexadecimal one:
// $1F is 16 + 15 = 31. Large numbers must not wrap into the range: 65537 would come out as 1 in 16
// bits, and so would 18446744073709551617, which is 2^64 + 1, in 64 bits.
TEST(QuantityFromText, TakesAWholeNumberFrom1To32767AndZeroForAnythingElse) {
  struct Case {
    const char* typed;
    int16_t want;
  } cases[] = {
      {"3", 3},       {"abc", 0},       {"", 0},          {"5 ", 0},
      {" 5", 5},      {"-2", 0},        {"0", 0},         {"-0", 0},
      {"1000", 1000}, {"70000", 0},     {"40000", 0},     {"65536", 0},
      {"65537", 0},   {"32768", 0},     {"32767", 32767}, {"$1F", 31},
      {"12X", 0},     {"123456", 0},    {"-32768", 0},    {"-", 0},
      {"000001", 1},  {"$7FFF", 32767}, {"$8000", 0},     {"18446744073709551617", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(QuantityFromText(c.typed), c.want) << '"' << c.typed << '"';
}

TEST(ItemLine, PutsEachFieldInItsColumns) {
  struct Case {
    int16_t quantity;
    std::string name;
    std::string number;
    double price;
    std::string want;
  } cases[] = {
      {3, "Lantern", "HW-3310", 12.5,
       "  3  Lantern                                  HW-3310      12.50    37.50"},
      {0, "Lantern", "HW-3310", 12.5,
       "  0  Lantern                                  HW-3310      12.50     0.00"},
      {-2, "Pail", "HW-0910", 12.95,
       " -2  Pail                                     HW-0910      12.95   -25.90"},
      // A quantity wider than its field moves the rest of the line right.
      {1000, "Honey", "PT-0102", 9.5,
       "1000  Honey                                    PT-0102       9.50  9500.00"},
      // 39 characters of the name, 9 of the catalogue number.
      {1, "Cast-Iron Dutch Oven, 5 Quart, With Lid and Trivet", "CI-0500-BLACK", 1234.5,
       "  1  Cast-Iron Dutch Oven, 5 Quart, With Lid  CI-0500-B  1234.50  1234.50"},
      {1, "", "", 0, "  1                                                         0.00     0.00"},
  };
  for (const auto& c : cases) {
    // ItemLine only lays out what it gets: 0 and -2 are printed and multiplied like other
    // quantities, and it is AddToOrder that refuses them.
    std::string line = ItemLine(c.quantity, c.name, c.number, c.price);
    EXPECT_EQ(line, c.want) << c.name << " x " << c.quantity;
  }
  std::string plain = ItemLine(3, "Lantern", "HW-3310", 12.5);
  // Fields of 3, 39, 9, 7 and 7 columns with four gaps of 2 make 73; a quantity of 1000 needs a
  // fourth column and makes it 74.
  EXPECT_EQ(plain.size(), 73u);
  EXPECT_EQ(ItemLine(1000, "Lantern", "HW-3310", 9.5).size(), 74u);
}

class AddToOrderTest : public ShopTest {
 protected:
  // Order ITEM, typing QUANTITY at the prompt.
  Ending Order(const std::string& quantity, const CatalogItem& item) {
    // The script is set before the code runs, as pairs of a prompt and the keys that answer it.
    // The \r ends the quantity, while a single space answers the last prompt.
    fake.Script({{"desired: ", quantity + "\r"}, {"hit any key to continue", " "}});
    return Run([&] { AddToOrder(item); });
  }

  const CatalogItem Lantern{.ItemName = "Lantern",
                            .CatalogNumber = "HW-3310",
                            .Price = 12.5,
                            .Weight = 2.5,
                            .PerItemCharge = 1.25,
                            .Description1 = "Glass globe.",
                            .Description2 = "Tin."};
  const CatalogItem Honey{.ItemName = "Honey",
                          .CatalogNumber = "PT-0102",
                          .Price = 9.5,
                          .Weight = 2.5,
                          .PerItemCharge = 1,
                          .Description1 = "Raw.",
                          .Description2 = "Jar."};
};

TEST_F(AddToOrderTest, FirstItemCreatesTheWorkFileWithItsHeaderAndLaterItemsOnlyAppend) {
  ASSERT_TRUE(Order("3", Lantern).Returned);
  EXPECT_EQ(ReadFile("WORK.DAT"),
            Dos({Header, Dashes,
                 "  3  Lantern                                  HW-3310      12.50    37.50"}));
  EXPECT_EQ(Mode("WORK.DAT"), 0600u);

  // An order is now in progress, so the header must not be written again. The subtotal takes in
  // both lines: 37.50 + 19.00 = 56.50.
  ASSERT_TRUE(Order("2", Honey).Returned);
  EXPECT_EQ(ReadFile("WORK.DAT"),
            Dos({Header, Dashes,
                 "  3  Lantern                                  HW-3310      12.50    37.50",
                 "  2  Honey                                    PT-0102       9.50    19.00"}));
  EXPECT_DOUBLE_EQ(CurrentOrder.SubTotal, 56.5);
  EXPECT_TRUE(CurrentOrder.InProgress);
}

TEST_F(AddToOrderTest, ShowsThePromptAndTheReminder) {
  ASSERT_TRUE(Order("1", Lantern).Returned);
  // The 23 in Rubout is the length of "hit any key to continue", the prompt that stands last on
  // the screen.
  EXPECT_EQ(Sent(), std::string("\f"
                                "Enter the Quantity desired: 1\r\n"
                                "Item added to order.\r\n"
                                "Be sure to process your order when you have chosen all items "
                                "that you want.\r\n"
                                "hit any key to continue") +
                        Rubout(23));
}

TEST_F(AddToOrderTest, CountsWeightOrPerItemChargeOnlyForTheConfiguredMethod) {
  struct Case {
    bool shippingOn;
    ShipBy method;
    double wantWeight;
    double wantPerItem;
  } cases[] = {
      {true, ShipBy::Weight, 7.5, 0},
      {true, ShipBy::PerItem, 0, 3.75},
      {true, ShipBy::Range, 0, 0},
      {false, ShipBy::None, 0, 0},
  };
  for (const auto& c : cases) {
    // Totals add up from item to item, so each case needs an empty record. Three Lanterns weigh 3
    // * 2.5 = 7.5 or are charged 3 * 1.25 = 3.75, while the subtotal is 3 * 12.5 = 37.5 whatever
    // the method.
    CurrentOrder = CurrentOrderRecord{};
    Config.ShippingOn = c.shippingOn;
    Config.ShippingMethod = c.method;
    ASSERT_TRUE(Order("3", Lantern).Returned);
    EXPECT_DOUBLE_EQ(CurrentOrder.TotalWeight, c.wantWeight) << static_cast<int>(c.method);
    EXPECT_DOUBLE_EQ(CurrentOrder.PerItemShipping, c.wantPerItem) << static_cast<int>(c.method);
    EXPECT_DOUBLE_EQ(CurrentOrder.SubTotal, 37.5) << static_cast<int>(c.method);
  }
}

TEST_F(AddToOrderTest, AQuantityOutside1To32767AddsNothingAndSaysSo) {
  const std::string lantern3 =
      "  3  Lantern                                  HW-3310      12.50    37.50";
  // 32768 wrapped to -32768 and 65536 to 0; -5 lowered a real order's total.
  for (std::string typed :
       {"abc", "", "5 ", "0", "-5", "32768", "40000", "65536", "70000", "123456", "1234567"}) {
    SCOPED_TRACE('"' + typed + '"');
    // A first item: no order is started, and no work file made.
    CurrentOrder = CurrentOrderRecord{};
    std::remove("WORK.DAT");
    // Cleared so that the first searches below see only what the refused item sent.
    fake.line.Sent.clear();
    ASSERT_TRUE(Order(typed, Lantern).Returned);
    EXPECT_FALSE(CurrentOrder.InProgress);
    EXPECT_DOUBLE_EQ(CurrentOrder.SubTotal, 0);
    EXPECT_FALSE(Exists("WORK.DAT"));
    EXPECT_NE(Sent().find("Item not added to order.\r\n"
                          "Enter a quantity from 1 to 32767 to order this item.\r\n"
                          "hit any key to continue"),
              std::string::npos);
    EXPECT_EQ(Sent().find("Item added"), std::string::npos);
    // An order in progress stays as it was.
    ASSERT_TRUE(Order("3", Lantern).Returned);
    // Shipping by weight is on just for the refused item, so that weight added by it would show in
    // TotalWeight. It has to be off again before the next round, whose accepted Lanterns would
    // otherwise count 7.5.
    Config.ShippingOn = true;
    Config.ShippingMethod = ShipBy::Weight;
    ASSERT_TRUE(Order(typed, Lantern).Returned);
    Config.ShippingOn = false;
    EXPECT_TRUE(CurrentOrder.InProgress);
    EXPECT_DOUBLE_EQ(CurrentOrder.SubTotal, 37.5);
    EXPECT_DOUBLE_EQ(CurrentOrder.TotalWeight, 0);
    EXPECT_EQ(ReadFile("WORK.DAT"), Dos({Header, Dashes, lantern3}));
  }
  // The largest quantity an item line holds is ordered.
  ASSERT_TRUE(Order("32767", Honey).Returned);
  // The last round's order is still open, so this becomes its second item line. 32767 * 9.50 =
  // 311286.50 is wider than the 7 columns of the amount and lengthens the line.
  EXPECT_EQ(ReadFile("WORK.DAT"),
            Dos({Header, Dashes, lantern3,
                 "32767  Honey                                    PT-0102       9.50  311286.50"}));
}

class ItemsOrderedTest : public ShopTest {};

TEST_F(ItemsOrderedTest, GivesTheItemLinesAsItemsAndKeepsALineThatIsNoneAsItStands) {
  // ItemLine has already cut the second line's name to 39 characters and its number to 9. The
  // third has inf where amounts belong, and the last holds a lone LF, which must not be taken for
  // a line end.
  const std::vector<std::string> lines = {
      ItemLine(3, "Lantern", "HW-3310", 12.5),
      ItemLine(1000, std::string(45, 'X'), "ABCDEFGHIJKL", 1234.5),
      "  2  Lantern                                  HW-3310        inf      inf",
      "Qty and an LF\n in the line",
  };
  // The two heading lines must not come back as items, so the count expected below leaves them
  // out.
  std::vector<std::string> work = {Header, Dashes};
  work.insert(work.end(), lines.begin(), lines.end());
  WriteFile("WORK.DAT", DosLines(work));
  std::vector<OrderItem> items;
  ASSERT_TRUE(Run([&] { items = ItemsOrdered(); }).Returned);
  ASSERT_EQ(items.size(), lines.size());
  EXPECT_EQ(items[0], (OrderItem{"3", "Lantern", "HW-3310", "12.50", "37.50"}));
  EXPECT_EQ(items[1],
            (OrderItem{"1000", std::string(39, 'X'), "ABCDEFGHI", "1234.50", "1234500.00"}));
  // An empty Quantity marks a line that did not split into fields; ItemLine still gives such an
  // item back as its whole line.
  EXPECT_EQ(items[2].Quantity, "");
  // Each goes into the record as the work file has it.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(ItemLine(items[i]), lines[i]) << i;
}

class CancelOrderTest : public ShopTest {};

TEST_F(CancelOrderTest, DeletesTheWorkFileEmptiesTheOrderAndWaitsFiveSeconds) {
  // The second round has no file to delete and must end with the same message and pause.
  for (bool workFileThere : {true, false}) {
    fake.line.Sent.clear();
    fake.waiter.PausedMs = 0;
    if (workFileThere) WriteFile("WORK.DAT", Dos({Header, Dashes}));
    // Every total starts nonzero, so one that CancelOrder left alone would show.
    CurrentOrder = {1, 2, 3, 4, 5, true, 6};
    ASSERT_TRUE(Run([] { CancelOrder(); }).Returned);
    EXPECT_FALSE(Exists("WORK.DAT"));
    EXPECT_FALSE(CurrentOrder.InProgress);
    for (double total : {CurrentOrder.TotalWeight, CurrentOrder.Shipping, CurrentOrder.SubTotal,
                         CurrentOrder.Total, CurrentOrder.Tax, CurrentOrder.PerItemShipping}) {
      EXPECT_EQ(total, 0);
    }
    EXPECT_EQ(Sent(), "\fYour current order has been deleted.\r\n") << workFileThere;
    EXPECT_EQ(fake.waiter.PausedMs, 5000) << workFileThere;
  }
}

}  // namespace
}  // namespace cordavel::testing
