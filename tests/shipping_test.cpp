/*
 * Checks how an order gets its shipping, tax and total. The first tests call the lookups directly
 * on small tables: a zip prefix gives a zone from ZONES.DAT, zone and weight give a charge from
 * that zone's UPS table, and a subtotal gives a charge from RANGE.DAT. The later ones run
 * ChargeShippingAndTax with a scripted caller; it takes its method from Config and leaves its
 * results in CurrentOrder. Tables are read from the current directory, so each test writes those
 * it needs first.
 */
#include "ordering/shipping.h"

#include "shop_fixture.h"

namespace cordavel::testing {
namespace {

class ShippingTest : public ShopTest {};

TEST_F(ShippingTest, FindZoneTakesTheFirstLineOfNineOrFiveCharactersThatMatches) {
  WriteFile("ZONES.DAT", Dos({
                             "; zones by zip prefix: this comment has neither length",
                             "",
                             "004-009 8",
                             "100-199 5",
                             "150 3",
                             "200-299 6 ",  // ten characters: never matches
                             "300 7 ",      // six characters: never matches
                             "A00-A99 4",
                             "400 x",
                             "500/599/2",
                             "777 1",
                         }));
  // Bounds are compared as text and the first match wins: 150 lies in 100-199 and gets 5, never
  // reaching "150 3". A5B lies between A00 and A99, but a5b does not, as case counts. The
  // separators are not checked, so 500/599/2 works as a range. No match gives -1, which differs
  // from the 0 of a matched line whose zone is no digit.
  struct Case {
    const char* prefix;
    int16_t want;
  } cases[] = {
      {"004", 8},  {"009", 8},  {"010", -1},  // compared as text: 010 is past 009
      {"100", 5},  {"150", 5},                // the range comes first
      {"199", 5},  {"250", -1}, {"300", -1}, {"A5B", 4},
      {"a5b", -1}, {"400", 0},  // a zone that is no digit is 0
      {"555", 2},  {"777", 1},  {"999", -1}, {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindZone(c.prefix), c.want) << c.prefix;
}

TEST_F(ShippingTest, FindZoneOfAnEmptyOrMissingZonesFile) {
  WriteFile("ZONES.DAT", "");
  // An empty table is merely a table without a match, while a missing one below ends in run-time
  // error 2.
  EXPECT_EQ(FindZone("123"), -1);
  std::remove("ZONES.DAT");
  EXPECT_EQ(Run([] { FindZone("123"); }).ErrorNumber, 2);
}

TEST_F(ShippingTest, WeightChargeTakesTheNumberOfTheRoundedWeight) {
  // Ten numbers: the charge for 1 to 10 pounds.
  WriteFile("UPS2.DAT",
            Dos({"4.10", "4.45", "4.80", "5.15", "5.50", "5.85", "6.20", "6.55", "6.90", "7.25"}));
  struct Case {
    double weight;
    double want;
  } cases[] = {
      {1, 4.10},    {2.49, 4.45},  {2.5, 4.80}, {3.4, 4.80},
      {10, 7.25},   {10.49, 7.25}, {10.5, 0},   {12.5, 0},  // past the end of the table
      {0.4, 4.10},                           // under half a pound ships at the 1-pound rate
      {0.01, 4.10}, {0, 0},        {-3, 0},  // no weight at all ships free
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(WeightCharge(2, c.weight), c.want) << c.weight;
}

TEST_F(ShippingTest, WeightChargeOfAHugeWeightReadsNoFurtherThanTheTable) {
  WriteFile("UPS5.DAT", Dos({"1", "2", "3"}));
  // The search has to stop at the end of the three lines instead of counting on to 1e18.
  EXPECT_EQ(WeightCharge(5, 1e18), 0);
  // No 64-bit integer can hold 1e300, so the weight must be limited before it is used as a line
  // number.
  EXPECT_EQ(WeightCharge(5, 1e300), 0);
}

TEST_F(ShippingTest, WeightChargeNeedsTheRateTableAndNumbersInIt) {
  EXPECT_EQ(Run([] { WeightCharge(7, 1); }).ErrorNumber, 2);
  WriteFile("UPS7.DAT", Dos({"4.10", "four", "5"}));
  // Lines beyond the wanted one do no harm: pound 1 reads 4.10 and never meets "four".
  EXPECT_EQ(Run([] { WeightCharge(7, 1); }).ErrorNumber, 0);
  // Pound 2 has to turn "four" into a number, which gives error 106.
  EXPECT_EQ(Run([] { WeightCharge(7, 2); }).ErrorNumber, 106);
  EXPECT_EQ(RateTableName(7), "UPS7.DAT");
  EXPECT_EQ(RateTableName(0), "UPS0.DAT");
}

TEST_F(ShippingTest, RangeChargeIsThatOfTheFirstGroupThatHoldsTheSubtotal) {
  // Three lines make a group: low bound, high bound, charge. Both bounds count as inside. The last
  // group, with -1 as its high bound, takes whatever the others left, even -4, which is below its
  // low bound.
  WriteFile("RANGE.DAT", Dos({"0", "49.99", "5", "50", "99.99", "7.5", "0", "-1", "10"}));
  struct Case {
    double subTotal;
    double want;
  } cases[] = {
      {0, 5},    {25, 5},   {49.99, 5},   {49.995, 10},  // between the first two groups
      {50, 7.5}, {75, 7.5}, {99.99, 7.5}, {100, 10},    {-4, 10},
  };
  for (const auto& c : cases) {
    // No group charges -1, so a charge that was never set would show.
    double charge = -1;
    EXPECT_TRUE(FindRangeCharge(c.subTotal, charge)) << c.subTotal;
    EXPECT_DOUBLE_EQ(charge, c.want) << c.subTotal;
  }
}

TEST_F(ShippingTest, RangeChargeWithoutAMatchingGroupIsNone) {
  // The blank line between the groups must be skipped; counted as a number, it would shift the
  // second group and 60 would not find its 7.5.
  WriteFile("RANGE.DAT", Dos({"0", "49.99", "5", "", "50", "99.99", "7.5"}));
  double charge = -1;
  EXPECT_FALSE(FindRangeCharge(120, charge));
  // Without a match the caller's variable keeps its old value, so only the returned flag tells
  // whether there is a charge.
  EXPECT_EQ(charge, -1);
  EXPECT_TRUE(FindRangeCharge(60, charge));
  EXPECT_EQ(charge, 7.5);
}

class ShippingStepTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    Config.ShippingOn = true;
    WriteFile("ZONES.DAT", Dos({"750-752 1", "753-799 2"}));
    WriteFile("UPS1.DAT", Dos({"3.25", "3.45", "3.65"}));
    WriteFile("UPS2.DAT", Dos({"4.10", "4.45", "4.80"}));
    WriteFile("RANGE.DAT", Dos({"0", "49.99", "5", "50", "99.99", "7.5", "0", "-1", "10"}));
    CurrentOrder.InProgress = true;
    // With these amounts each method gives its own charge: 3.65 or 4.80 by weight for zones 1 and
    // 2, 7.5 by range and 3.75 per item.
    CurrentOrder.SubTotal = 75;
    CurrentOrder.TotalWeight = 2.5;
    CurrentOrder.PerItemShipping = 3.75;
  }
  Ending Step() {
    return Run([] { ChargeShippingAndTax(); });
  }
};

const std::string ZipPrompt = "Enter the FIRST THREE DIGITS OF YOU ZIP CODE: ";
// Ends with "ZIP CODE: " like the first prompt, so one script key answers both.
const std::string NotFound = "Zone not found. Enter Again. FIRST THREE DIGITS OF YOU ZIP CODE: ";
const std::string TaxQuestion = "Do you live in TX?[Y]es [N]o -->";

TEST_F(ShippingStepTest, WeightAsksTheZipPrefixUntilAZoneIsFound) {
  Config.ShippingMethod = ShipBy::Weight;
  fake.Script({{"ZIP CODE: ", "78\r"},      // too short: the whole prompt again
               {"ZIP CODE: ", "\r"},        // empty: again
               {"ZIP CODE: ", "9999\r"},    // the fourth character only rings the bell
               {"ZIP CODE: ", "849\r"},     // no zone for it
               {"ZIP CODE: ", "7\b752\r"},  // backspace, then a known one
               {"[N]o -->", "n"}});
  ASSERT_TRUE(Step().Returned);
  // A short answer brings back the first prompt; three characters without a zone, such as 999 and
  // 849, bring the other one. The last rubout covers the 14 characters of "[Y]es [N]o -->" and the
  // answer.
  EXPECT_EQ(Sent(), ZipPrompt + "78\r\n" + ZipPrompt + "\r\n" + ZipPrompt + "999\a\r\n" + NotFound +
                        "849\r\n" + NotFound + "7\b \b752\r\n" + TaxQuestion + "N" + Rubout(15));
  EXPECT_DOUBLE_EQ(CurrentOrder.Shipping, 3.65);  // zone 1, 3 pounds
  EXPECT_EQ(CurrentOrder.Tax, 0);
  EXPECT_DOUBLE_EQ(CurrentOrder.Total, 78.65);
}

TEST_F(ShippingStepTest, EachMethodSetsShippingAndTheTaxIsOnTheSubtotalOnly) {
  struct Case {
    bool shippingOn;
    ShipBy method;
    std::vector<ScriptStep> steps;
    double wantShipping;
    double wantTax;
    bool wantZipPrompt;
    bool wantTaxQuestion;
  } cases[] = {
      {true,
       ShipBy::Weight,
       {{"ZIP CODE: ", "A5B\r"}, {"ZIP CODE: ", "760\r"}, {"-->", "y"}},
       4.80,
       6.1875,
       true,
       true},
      {true, ShipBy::Range, {{"-->", "Y"}}, 7.5, 6.1875, false, true},
      {true, ShipBy::PerItem, {{"-->", "n"}}, 3.75, 0, false, true},
      {false, ShipBy::None, {}, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    Config.ShippingOn = c.shippingOn;
    Config.ShippingMethod = c.method;
    // Cleared so that no case is judged on amounts left by the one before.
    CurrentOrder.Shipping = 0;
    CurrentOrder.Tax = 0;
    fake.Script(c.steps);
    ASSERT_TRUE(Step().Returned) << static_cast<int>(c.method);
    EXPECT_DOUBLE_EQ(CurrentOrder.Shipping, c.wantShipping) << static_cast<int>(c.method);
    // The tax is 75 * 0.0825 = 6.1875 for both weight and range; taxing the shipping too would
    // make them differ.
    EXPECT_DOUBLE_EQ(CurrentOrder.Tax, c.wantTax) << static_cast<int>(c.method);
    EXPECT_DOUBLE_EQ(CurrentOrder.Total, 75 + c.wantShipping + c.wantTax)
        << static_cast<int>(c.method);
    EXPECT_EQ(Sent().find("ZIP CODE") != std::string::npos, c.wantZipPrompt)
        << static_cast<int>(c.method);
    EXPECT_EQ(Sent().find("Do you live in TX?") != std::string::npos, c.wantTaxQuestion)
        << static_cast<int>(c.method);
    // With shipping off not even the tax question is asked, yet the total is still set, to 75.
    if (!c.shippingOn) {
      EXPECT_EQ(Sent(), "");
    }
  }
}

TEST_F(ShippingStepTest, ANewRangeTableGivesNoChargeWhenNoGroupMatches) {
  Config.ShippingMethod = ShipBy::Range;
  // The only group ends at 49.99, so the subtotal of 75 finds no charge. The step goes on with 0
  // and still asks about the tax.
  WriteFile("RANGE.DAT", Dos({"0", "49.99", "5"}));
  fake.Script({{"-->", "n"}});
  ASSERT_TRUE(Step().Returned);
  EXPECT_EQ(CurrentOrder.Shipping, 0);
  EXPECT_EQ(CurrentOrder.Total, 75);
}

TEST_F(ShippingStepTest, AZoneWithoutItsRateTableIsARunTimeError) {
  Config.ShippingMethod = ShipBy::Weight;
  // Prefix 150 gives zone 9, but there is no UPS9.DAT. The error comes before the tax question, so
  // the script has no answer for it.
  WriteFile("ZONES.DAT", Dos({"100-199 9"}));
  fake.Script({{"ZIP CODE: ", "150\r"}});
  EXPECT_EQ(Step().ErrorNumber, 2);
}

}  // namespace
}  // namespace cordavel::testing
