/*
 * Runs the whole checkout with a scripted caller and compares the files it leaves behind byte for
 * byte. WORK.DAT holds the ordered items, CURRENT.DAT grows into the record while the form is
 * filled in, and the finished record is added to ORDERS.TXT after the last pause. Calls are also
 * cut off at the prompts, and leftovers of an earlier call are planted, to pin down what each file
 * may hold at such a moment. The tests share the global CurrentOrder and Config and the files of
 * the working directory, so PrepareOrder has to run before a checkout.
 */
#include "ordering/checkout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host_links.h"
#include "ordering/order_record.h"
#include "ordering/work_file.h"
#include "shop_fixture.h"

namespace cordavel::testing {
namespace {

// Quantity, price and amount agree with the order set up in PrepareOrder: 3 at 12.50 make the
// subtotal of 37.50.
const std::string LanternLine =
    "  3  Kerosene Hurricane Lantern               HW-3310      12.50    37.50";

// The four totals lines and the end of a record, amounts as they are printed.
std::vector<std::string> Totals(const std::string& sub, const std::string& tax,
                                const std::string& shipping, const std::string& total) {
  // The amounts line up because blanks and label add up to 68 characters on all four lines: 57 +
  // 11, 62 + 6, 57 + 11 and 60 + 8. Callers pass amounts padded to five characters, such as "
  // 3.09". The last two lines, the end marker and a form feed, are what makes a record count as
  // whole.
  return {"",
          std::string(57, ' ') + "SubTotal:  " + sub,
          std::string(62, ' ') + "Tax:  " + tax,
          std::string(57, ' ') + "Shipping:  " + shipping,
          std::string(60, ' ') + "Total: $" + total,
          "**********************************END OF ORDER**********************************",
          "\f"};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// How the default Customer's answers look in the record. The empty second address line keeps its
// label and the blank after it, and the empty string at the end is the line that parts this block
// from the payment.
const std::vector<std::string> CustomerLines = {
    "Name: JANE Q. PUBLIC", "Address1: ROUTE 2, BOX 118",
    "Address2: ",           "City: SPRINGFIELD  State: TX  Zip Code: 75201",
    "Phone: 214-555-0187",  ""};
const std::vector<std::string> CardLines = {
    "Credit Card: VISA",        "Card Holder: JANE Q PUBLIC",       "Expiration Date: 04/28",
    "Issuer: FIRST STATE BANK", "Card Number: 4111 1111 1111 1111", ""};
// Takes the place of the card lines when the customer pays by cheque, with the same empty line
// after it.
const std::vector<std::string> ChequeLines = {"Paying by Check or Money Order", ""};
// Serves twice: as the text of WORK.DAT before the checkout and as the item block expected in the
// record, which must be copied unchanged.
const std::vector<std::string> WorkLines = {WorkHeaderLine, WorkDashLine, LanternLine};

class CheckoutTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    // Single-digit month, day, hour, minute and second show that the record prints them without
    // leading zeros: 3/7/1992 and 9:5:3.
    fake.clock.Set(1992, 3, 7, 9, 5, 3);
    // Zip prefixes 750 to 752 lead to zone 1, whose charges stand in UPS1.DAT. An order of 7.5
    // pounds is charged by the eighth line there, 4.65. The prefix 849 lies in neither range, so
    // the caller is asked again.
    WriteFile("ZONES.DAT", Dos({"750-752 1", "753-799 2"}));
    WriteFile("UPS1.DAT", Dos({"3.25", "3.45", "3.65", "3.85", "4.05", "4.25", "4.45", "4.65",
                               "4.85", "5.05"}));
    // Three lines belong together: lower bound, upper bound and charge. The subtotal of 37.50
    // falls between 25 and 49.99 and so costs 5.00.
    WriteFile("RANGE.DAT", Dos({"0", "24.99", "3.5", "25", "49.99", "5", "0", "-1", "12.5"}));
    WriteFile("COMPANY.DAT", Dos({"Thank you for shopping with us."}));
    PrepareOrder();
  }

  // Three lanterns at 12.50, 2.5 pounds and 1.25 shipping each, and no orders stored yet.
  void PrepareOrder() {
    // The loops call this again for each case, so output and unread keys of the case before have
    // to go first; otherwise the prompt counts would include them.
    fake.line.Sent.clear();
    fake.line.Incoming.clear();
    // A test that wants earlier orders has to write ORDERS.TXT after this call. CURRENT.DAT is not
    // touched here, so one left by a case that lost its carrier is still there for the next.
    std::remove("ORDERS.TXT");
    WriteFile("WORK.DAT", DosLines(WorkLines));
    // Starts from a fresh record so that totals of an earlier checkout cannot leak in. The weight
    // is 3 x 2.5 = 7.5 and the shipping per item adds up to 3 x 1.25 = 3.75.
    CurrentOrder = CurrentOrderRecord{};
    CurrentOrder.InProgress = true;
    CurrentOrder.SubTotal = 37.5;
    CurrentOrder.TotalWeight = 7.5;
    CurrentOrder.PerItemShipping = 3.75;
  }

  // Run the checkout: the shipping steps, the customer's answers, then the two pauses.
  Ending CheckoutWith(std::vector<ScriptStep> shippingSteps, const Customer& customer,
                      std::vector<ScriptStep> beforePauses = {}) {
    // The order of the steps is the order of the prompts: shipping first, then the form, then
    // whatever the recap asks, then the two pauses. The second pause is the one at the shop's
    // closing text, after which the order is stored.
    fake.Script(Then(Then(Then(shippingSteps, CustomerSteps(customer)), beforePauses),
                     {{"Hit any key to continue", " "}, {"Hit any key to continue", " "}}));
    return Run([] { Checkout(); });
  }
};

// Covers the three shipping methods and shipping switched off. The answer "y" to the question
// after the zip code brings a tax of 3.09 and "n" brings none, so the weight case totals 37.50 +
// 3.09 + 4.65 = 45.24. With shipping off that question is not asked and the tax stays 0.00.
TEST_F(CheckoutTest, StoresTheRecordOfEachShippingMethodAndPaymentByteForByte) {
  Customer card;
  Customer cheque;
  cheque.Card = false;
  struct Case {
    const char* name;
    bool shippingOn;
    ShipBy method;
    // The answers given before the form. The range and per item methods need no zip prefix, so
    // their scripts start with the yes or no question.
    std::vector<ScriptStep> shippingSteps;
    Customer customer;
    std::vector<std::string> wantLines;
  } cases[] = {
      {"weight, second zip try, card",
       true,
       ShipBy::Weight,
       {{"ZIP CODE: ", "849\r"}, {"ZIP CODE: ", "752\r"}, {"[N]o -->", "y"}},
       card,
       Join({{"Date: 3/7/1992  Time: 9:5:3"},
             CustomerLines,
             CardLines,
             WorkLines,
             Totals("37.50", " 3.09", " 4.65", "45.24")})},
      {"range, cheque",
       true,
       ShipBy::Range,
       {{"[N]o -->", "n"}},
       cheque,
       Join({{"Date: 3/7/1992  Time: 9:5:3"},
             CustomerLines,
             ChequeLines,
             WorkLines,
             Totals("37.50", " 0.00", " 5.00", "42.50")})},
      {"per item, card",
       true,
       ShipBy::PerItem,
       {{"[N]o -->", "Y"}},
       card,
       Join({{"Date: 3/7/1992  Time: 9:5:3"},
             CustomerLines,
             CardLines,
             WorkLines,
             Totals("37.50", " 3.09", " 3.75", "44.34")})},
      {"shipping off, cheque",
       false,
       ShipBy::None,
       {},
       cheque,
       Join({{"Date: 3/7/1992  Time: 9:5:3"},
             CustomerLines,
             ChequeLines,
             WorkLines,
             Totals("37.50", " 0.00", " 0.00", "37.50")})},
  };
  for (const auto& c : cases) {
    // Each case needs a new order, because a completed checkout erases WORK.DAT and clears
    // CurrentOrder.
    PrepareOrder();
    Config.ShippingOn = c.shippingOn;
    Config.ShippingMethod = c.method;
    ASSERT_TRUE(CheckoutWith(c.shippingSteps, c.customer).Returned) << c.name;
    EXPECT_EQ(ReadFile("ORDERS.TXT"), DosLines(c.wantLines)) << c.name;
    // The record can hold a card number, so the file must be readable and writable by its owner
    // alone.
    EXPECT_EQ(Mode("ORDERS.TXT"), 0600u) << c.name;
    // Once the order is stored, both working files have to be gone and the order in memory reset.
    // A whole CURRENT.DAT left here would look to the next checkout like a store that was cut
    // short.
    EXPECT_FALSE(Exists("CURRENT.DAT")) << c.name;
    EXPECT_FALSE(Exists("WORK.DAT")) << c.name;
    EXPECT_FALSE(CurrentOrder.InProgress) << c.name;
    EXPECT_EQ(CurrentOrder.SubTotal, 0) << c.name;
    EXPECT_EQ(CurrentOrder.Total, 0) << c.name;
  }
}

TEST_F(CheckoutTest, EmptyAnswersLeaveTheLabelsAloneOnTheirLines) {
  // Every answer is empty but the phone number, whose ten digits also show the dashes being put
  // in: 5125550100 becomes 512-555-0100. Payment is by card, so all five card labels have to
  // appear without a value.
  Customer blank{"", "", "", "", "", "", "5125550100", true, "", "", "", "", ""};
  ASSERT_TRUE(CheckoutWith({}, blank).Returned);
  EXPECT_EQ(
      ReadFile("ORDERS.TXT"),
      DosLines(Join({{"Date: 3/7/1992  Time: 9:5:3", "Name: ", "Address1: ", "Address2: ",
                      "City:   State:   Zip Code: ", "Phone: 512-555-0100", "", "Credit Card: ",
                      "Card Holder: ", "Expiration Date: ", "Issuer: ", "Card Number: ", ""},
                     WorkLines,
                     Totals("37.50", " 0.00", " 0.00", "37.50")})));
}

TEST_F(CheckoutTest, WithShippingOffTheFormStartsWithTheEmptyLineAndTheNamePrompt) {
  ASSERT_TRUE(CheckoutWith({}, Customer{}).Returned);
  // Compares only the start of the output, which is enough to show that no shipping prompt comes
  // before the name.
  EXPECT_TRUE(Sent().starts_with("\f\r\nEnter your NAME: JANE Q. PUBLIC\r\n"));
}

// The state takes 25 characters and the zip code 15. One character more is typed for each: it is
// answered with a bell and dropped, and the Enter after it still ends the answer. The state is
// also stored in capitals.
TEST_F(CheckoutTest, StateAndZipCodeAreCutByTheirPrompts) {
  Customer c;
  c.State = std::string(26, 's');
  c.Zip = std::string(16, '9');
  c.Card = false;
  ASSERT_TRUE(CheckoutWith({}, c).Returned);
  std::string orders = ReadFile("ORDERS.TXT");
  EXPECT_NE(orders.find("City: SPRINGFIELD  State: " + std::string(25, 'S') +
                        "  Zip Code: " + std::string(15, '9') + "\r\n"),
            std::string::npos);
  EXPECT_NE(Sent().find(std::string(25, 'S') + "\a\r\n"), std::string::npos);
  EXPECT_NE(Sent().find(std::string(15, '9') + "\a\r\n"), std::string::npos);
}

TEST_F(CheckoutTest, ControlCharactersOfAnAnswerAreStoredAsBlanksSoTheRecordKeepsItsLines) {
  // A caller's line feeds and form feeds could otherwise make lines of their own in the record,
  // a forged separator and a record after it included.
  Customer c;
  // One control character becomes one blank: the line feed and form feed after "jane" leave two
  // blanks, and the bell after "x" leaves one at the end. The text typed to look like a new record
  // thus stays on the Name line.
  c.Name = "jane\n\fDate: 1/1/1992  Time: 0:0:0\nName: x\a";
  c.Holder = "a\x0b\x1d\x1e\x1f";
  ASSERT_TRUE(CheckoutWith({}, c).Returned);
  std::string orders = ReadFile("ORDERS.TXT");
  EXPECT_NE(orders.find("\r\nName: JANE  DATE: 1/1/1992  TIME: 0:0:0 NAME: X \r\nAddress1: "),
            std::string::npos)
      << orders;
  EXPECT_NE(orders.find("\r\nCard Holder: A    \r\n"), std::string::npos) << orders;
  // The prompt appears once, so a line feed within the answer did not end it and start the form
  // over.
  EXPECT_EQ(CountSent("Enter your NAME: "), 1u);
}

// An answer reaches CURRENT.DAT as soon as it is given, label and all, so the label of the prompt
// at which the call ends is not there yet. City, state and zip code share a line that is written
// in pieces: at the zip code prompt it stops after "State: TX" with no line end.
TEST_F(CheckoutTest, ACallEndedInTheFormLeavesTheAnswersGivenSoFarInCurrentDat) {
  struct Case {
    const char* prompt;
    std::string want;
  } cases[] = {
      {"Enter your CITY: ", Dos({"Date: 3/7/1992  Time: 9:5:3", "Name: JANE Q. PUBLIC",
                                 "Address1: ROUTE 2, BOX 118", "Address2: "})},
      {"Enter your ZIP CODE: ", Dos({"Date: 3/7/1992  Time: 9:5:3", "Name: JANE Q. PUBLIC",
                                     "Address1: ROUTE 2, BOX 118", "Address2: "}) +
                                    "City: SPRINGFIELD  State: TX"},
      {"ACCOUNT NUMBER: ",
       Dos({"Date: 3/7/1992  Time: 9:5:3", "Name: JANE Q. PUBLIC", "Address1: ROUTE 2, BOX 118",
            "Address2: ", "City: SPRINGFIELD  State: TX  Zip Code: 75201", "Phone: 214-555-0187",
            "", "Credit Card: VISA", "Card Holder: JANE Q PUBLIC", "Expiration Date: 04/28",
            "Issuer: FIRST STATE BANK"})},
  };
  for (const auto& c : cases) {
    PrepareOrder();
    // The case before hung up, so the line has to be connected again before the next loss is
    // arranged.
    fake.line.Carrier = true;
    // Arranged before the checkout starts, since the loss must strike when this prompt is sent.
    LoseCarrierAt(c.prompt);
    EXPECT_EQ(CheckoutWith({}, Customer{}).Reason, 1) << c.prompt;
    EXPECT_EQ(ReadFile("CURRENT.DAT"), c.want) << c.prompt;
    EXPECT_FALSE(Exists("ORDERS.TXT")) << c.prompt;
  }
}

TEST_F(CheckoutTest, CarrierLostAtAnyPromptLeavesTheOrdersFileAsItWas) {
  Config.ShippingOn = true;
  Config.ShippingMethod = ShipBy::Weight;
  // Four items make the recap longer than a screen, so that it pauses.
  std::vector<std::string> fourItems = {WorkHeaderLine, WorkDashLine, LanternLine,
                                        LanternLine,    LanternLine,  LanternLine};
  // An order of another caller, already stored. It must survive unchanged however the present call
  // ends.
  const std::string earlier =
      Dos({"Date: 3/6/1992  Time: 17:45:0", "Name: EARLIER CUSTOMER", EndOfOrderLine, "\f"});
  struct Case {
    const char* prompt;
    // Counts matches of the prompt's text, also inside longer prompts. The form's "ZIP CODE: " is
    // therefore the third, after the two prompts for the zip prefix.
    size_t occurrence;
  } cases[] = {
      {"FIRST THREE DIGITS OF YOU ZIP CODE: ", 1},
      {"Zone not found. Enter Again. ", 1},
      {"[Y]es [N]o -->", 1},
      {"Enter your NAME: ", 1},
      {"ADDRESS (# and Street): ", 1},
      {"ADDRESS (Line 2 Apartment Number etc.): ", 1},
      {"CITY: ", 1},
      {"STATE: ", 1},
      {"ZIP CODE: ", 3},  // after the two zip-prefix prompts
      {"Phone Number: ", 1},
      {"Y[es] N[o] -->", 1},
      {"MASTER CARD or VISA?: ", 1},
      {"NAME AS IT APPEARS ON THE CARD: ", 1},
      {"EXPIRATION DATE: ", 1},
      {"BANK THAT ISSUED THE CARD: ", 1},
      {"ACCOUNT NUMBER: ", 1},
      {"More? (Y,n) ", 1},
      {"Hit any key to continue", 1},
      {"Hit any key to continue", 2},
  };
  // Goes through all the prompts twice: an existing orders file must keep its bytes, and a missing
  // one must not be created, not even empty.
  for (bool ordersFileThere : {true, false}) {
    for (const auto& c : cases) {
      PrepareOrder();
      fake.line.Carrier = true;
      // Must follow PrepareOrder, which writes a WORK.DAT with a single item.
      WriteFile("WORK.DAT", DosLines(fourItems));
      if (ordersFileThere) {
        WriteFile("ORDERS.TXT", earlier);
        chmod("ORDERS.TXT", 0600);
      }
      LoseCarrierAt(c.prompt, c.occurrence);
      Ending ending =
          CheckoutWith({{"ZIP CODE: ", "849\r"}, {"ZIP CODE: ", "752\r"}, {"[N]o -->", "y"}},
                       Customer{}, {{"More? (Y,n) ", "y"}});
      EXPECT_EQ(ending.Reason, 1) << c.prompt << " #" << c.occurrence;
      // Shows that the call broke off at the intended prompt: it was reached the right number of
      // times and did not appear again afterwards.
      EXPECT_EQ(CountSent(c.prompt), c.occurrence) << c.prompt << " #" << c.occurrence;
      if (ordersFileThere) {
        EXPECT_EQ(ReadFile("ORDERS.TXT"), earlier) << c.prompt << " #" << c.occurrence;
      } else {
        EXPECT_FALSE(Exists("ORDERS.TXT")) << c.prompt << " #" << c.occurrence;
      }
      // The items stay on disk when the call is lost, since only a completed checkout erases them.
      EXPECT_TRUE(Exists("WORK.DAT")) << c.prompt;
      // CURRENT.DAT exists with owner-only access even when the call is lost at the first zip
      // prompt, so it is made before any question is asked.
      EXPECT_EQ(Mode("CURRENT.DAT"), 0600u) << c.prompt;
    }
  }
}

// A leftover CURRENT.DAT is added to ORDERS.TXT if it is a whole record and ORDERS.TXT does not
// already contain all of it, wherever in the file that may be. The copy is marked with
// IncompleteOrderLine before its end marker. If ORDERS.TXT breaks off within a record, that part
// is first closed with the same mark, so that the next record starts cleanly.
TEST_F(CheckoutTest, ARecordWhoseStoreWasCutShortReachesTheOrdersFileAtTheNextCheckout) {
  // The first caller's store stopped part-way (a full disk, a killed door): ORDERS.TXT holds the
  // start of the record, CURRENT.DAT the whole of it, and this checkout makes CURRENT.DAT anew.
  Config.ShippingOn = false;
  Customer cheque;
  cheque.Card = false;
  const std::vector<std::string> firstRecord =
      Join({{"Date: 3/6/1992  Time: 17:45:0", "Name: FIRST CALLER", "Address1: 1 ELM ST"},
            ChequeLines,
            {WorkHeaderLine, WorkDashLine,
             "  2  Wildflower Honey, 2 lb Jar               PT-0102       9.50    19.00"},
            Totals("19.00", " 0.00", " 0.00", "19.00")});
  const std::string earlier = Dos({"Date: 3/5/1992  Time: 8:0:0", EndOfOrderLine, "\f"});
  const std::string firstPart = Dos({"Date: 3/6/1992  Time: 17:45:0", "Name: FIRST CALLER"});
  // The record as it is added late: its last two lines, end marker and form feed, are taken off,
  // and the mark is put in before they are written again.
  const std::vector<std::string> firstKept =
      Join({std::vector<std::string>(firstRecord.begin(), firstRecord.end() - 2),
            {IncompleteOrderLine, EndOfOrderLine, "\f"}});
  const std::string thisOrder = DosLines(Join({{"Date: 3/7/1992  Time: 9:5:3"},
                                               CustomerLines,
                                               ChequeLines,
                                               WorkLines,
                                               Totals("37.50", " 0.00", " 0.00", "37.50")}));
  // Closes a piece of a record in ORDERS.TXT. It follows the piece directly, before the kept copy
  // of the whole record.
  const std::string closedPart = Dos({IncompleteOrderLine, EndOfOrderLine, "\f"});
  std::string manyEarlier;  // the record then starts 16,302 bytes in and straddles a 16 KiB read
  // One earlier order is 114 bytes, and 143 of them make 16,302. The record then has its first 82
  // bytes before the 16,384 boundary and the rest behind it, so a search that looked at one block
  // at a time would miss it.
  for (int i = 0; i < 143; ++i) manyEarlier += earlier;
  struct Case {
    const char* name;
    std::string leftover;  // CURRENT.DAT left by the earlier call
    bool asLink;           // CURRENT.DAT is a link to a file with that text instead
    std::string orders;    // ORDERS.TXT before this checkout
    std::string want;      // ORDERS.TXT after it
  } cases[] = {
      {"store cut short", DosLines(firstRecord), false, earlier + firstPart,
       earlier + firstPart + closedPart + DosLines(firstKept) + thisOrder},
      {"store cut short before any byte", DosLines(firstRecord), false, earlier,
       earlier + DosLines(firstKept) + thisOrder},
      {"stored whole, only the erase cut short", DosLines(firstRecord), false,
       earlier + DosLines(firstRecord), earlier + DosLines(firstRecord) + thisOrder},
      {"stored whole, then another node's order", DosLines(firstRecord), false,
       DosLines(firstRecord) + earlier, DosLines(firstRecord) + earlier + thisOrder},
      {"stored whole across a block, then another node's order", DosLines(firstRecord), false,
       manyEarlier + DosLines(firstRecord) + earlier,
       manyEarlier + DosLines(firstRecord) + earlier + thisOrder},
      {"its start stored, then another node's order", DosLines(firstRecord), false,
       firstPart + closedPart + earlier,
       firstPart + closedPart + earlier + DosLines(firstKept) + thisOrder},
      {"a hang-up before the store: no order", Dos({"Date: 3/6/1992  Time: 17:45:0", "Name: X"}),
       false, earlier, earlier + thisOrder},
      {"a link planted at CURRENT.DAT is not read", DosLines(firstRecord), true, earlier,
       earlier + thisOrder},
  };
  for (const auto& c : cases) {
    PrepareOrder();
    // Written after PrepareOrder, which removes the file. The leftover below likewise has to be in
    // place before the checkout, which looks at it first.
    WriteFile("ORDERS.TXT", c.orders);
    chmod("ORDERS.TXT", 0600);
    if (c.asLink && !CanMakeLinks()) continue;  // no link can be planted on this host
    if (c.asLink) {
      WriteFile("elsewhere.txt", c.leftover);
      // Creating the link fails if the name is taken, so this relies on the checkout of the case
      // before having erased CURRENT.DAT.
      std::filesystem::create_symlink("elsewhere.txt", "CURRENT.DAT");
    } else {
      WriteFile("CURRENT.DAT", c.leftover);
    }
    ASSERT_TRUE(CheckoutWith({}, cheque).Returned) << c.name;
    EXPECT_EQ(ReadFile("ORDERS.TXT"), c.want) << c.name;
    // Holds for the link as well: the name is free again after the checkout, whether or not its
    // text was taken over.
    EXPECT_FALSE(Exists("CURRENT.DAT")) << c.name;
    std::remove("elsewhere.txt");
  }
}

TEST_F(CheckoutTest, AHangUpAtTheShopsClosingTextLeavesNoWholeRecordBehind) {
  // The order is stored only after the key at the shop's text: until then CURRENT.DAT is not a
  // whole record, so the next checkout does not take it for a store cut short.
  Config.ShippingOn = false;
  Customer cheque;
  cheque.Card = false;
  LoseCarrierAt("Hit any key to continue", 2);
  EXPECT_EQ(CheckoutWith({}, cheque).Reason, 1);
  // The end marker and form feed are what the next checkout goes by. Without them this leftover
  // counts as an order that was never placed, and it is not added to ORDERS.TXT.
  EXPECT_FALSE(ReadFile("CURRENT.DAT").ends_with(Dos({EndOfOrderLine, "\f"})));
  EXPECT_FALSE(Exists("ORDERS.TXT"));
}

}  // namespace
}  // namespace cordavel::testing
