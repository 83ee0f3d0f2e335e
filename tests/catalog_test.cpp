/*
 * Drives BrowseCatalog with scripted callers and checks the bytes sent, the files left behind and
 * the state of the order. A test writes Catalog.dat, sets what configuration it needs, queues
 * script steps and calls Browse. A step pairs a cue in the output with the keys typed once it
 * appears, so the wording of the legend and the question also paces the caller. Work files are
 * read from an idle hook while a prompt waits, since they are gone when the browser returns.
 * Tables of cases share one fixture, so each round clears the sent text first.
 */
#include "ordering/catalog.h"

#include <sys/stat.h>

#include "ordering/work_file.h"
#include "platform/keyboard.h"
#include "shop_fixture.h"
#include "terminal/session_info.h"

namespace cordavel::testing {
namespace {

// Scripts wait for the last line before typing a command key, so a change of wording here has to
// be made in their cues too.
const std::string Legend =
    "Press N To see the next item.\r\n"
    "Press O To order this item.\r\n"
    "Press Q To quit to the Main Menu.\r\n"
    "Press A To abort an order in progress and return to the main menu.\r\n"
    "Press P To process your order.\r\n";

// No line end follows the arrow: the caller answers on that line, and the idle hooks recognise the
// waiting question by the output ending in this text.
const std::string Question =
    "You have an order in progress!\r\n"
    "Would you like to PROCESS THE ORDER or ABORT THE ORDER?\r\n"
    "[P]rocess  [A]bort -->";

const std::string Deleted = "Your current order has been deleted.";

// The six lines of a catalogue record.
std::vector<std::string> Record(const std::string& name, const std::string& number,
                                const std::string& price, const std::string& line4,
                                const std::string& d1 = "First line.",
                                const std::string& d2 = "Second line.") {
  return {name, number, price, line4, d1, d2};
}

// Records follow one another with no separator, so the place of a record depends on each one
// before it having exactly six lines.
std::string Catalog(const std::vector<std::vector<std::string>>& records) {
  std::vector<std::string> lines;
  for (const auto& r : records) lines.insert(lines.end(), r.begin(), r.end());
  return DosLines(lines);
}

class BrowseCatalogTest : public ShopTest {
 protected:
  void TwoItems() {
    WriteFile("Catalog.dat",
              Catalog({Record("Kerosene Hurricane Lantern", "HW-3310", "17.95", "2.5"),
                       Record("Wildflower Honey, 2 lb Jar", "PT-0102", "9.5", "2.5")}));
  }
  // The result tells how the browser ended: Returned after a normal return, ErrorNumber when it
  // stopped on an error.
  Ending Browse() {
    return Run([] { BrowseCatalog(); });
  }
};

TEST_F(BrowseCatalogTest, ItemScreenShowsTheShippingLineOfTheConfiguredMethod) {
  struct Case {
    bool shippingOn;
    ShipBy method;
    std::string shippingLine;
  } cases[] = {
      {true, ShipBy::Weight, "Shipping Weight: 2.50 lbs\r\n"},
      {true, ShipBy::PerItem, "Shipping Charge: $2.50\r\n"},
      {true, ShipBy::Range, ""},
      {false, ShipBy::None, ""},
  };
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    Config.ShippingOn = c.shippingOn;
    Config.ShippingMethod = c.method;
    WriteFile("Catalog.dat", Catalog({Record("Beeswax Candles", "HM-0012", "5.5", "2.5",
                                             "Hand-dipped tapers.", "Box of twelve.")}));
    fake.Script({{"To process your order.\r\n", "q"}});
    ASSERT_TRUE(Browse().Returned) << static_cast<int>(c.method);
    // The whole output is compared. For Range and None the empty shippingLine therefore means that
    // the price follows the catalogue number directly, with no blank line in its place.
    EXPECT_EQ(Sent(),
              "\fItem: Beeswax Candles\r\n"
              "Catalog #: HM-0012\r\n" +
                  c.shippingLine +
                  "Price: $ 5.50 ea\r\n"
                  "\r\n"
                  "Description: \r\n"
                  "Hand-dipped tapers.\r\n"
                  "Box of twelve.\r\n"
                  " \r\n \r\n \r\n \r\n \r\n" +
                  Legend)
        << static_cast<int>(c.method);
  }
}

TEST_F(BrowseCatalogTest, LineFourIsReadOnlyForWeightAndPerItem) {
  // Line 4 of the first record is empty, of the second a word: only the methods that read it
  // as a number fail on it.
  WriteFile("Catalog.dat",
            Catalog({Record("Lantern", "HW-3310", "17.95", "", "Glass globe.", "Tin."),
                     Record("Honey", "PT-0102", "9.5", "n/a", "Raw.", "Jar.")}));
  struct Case {
    bool shippingOn;
    ShipBy method;
    int wantError;
  } cases[] = {
      {true, ShipBy::Range, 0},
      {false, ShipBy::None, 0},
      {true, ShipBy::Weight, 106},
      {true, ShipBy::PerItem, 106},
  };
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    Config.ShippingOn = c.shippingOn;
    Config.ShippingMethod = c.method;
    // Two records need two N keys: the first moves on to Honey, the second leaves the last item
    // and so ends the browser normally.
    fake.Script({{"To process your order.\r\n", "n"}, {"To process your order.\r\n", "n"}});
    Ending ending = Browse();
    EXPECT_EQ(ending.ErrorNumber, c.wantError) << static_cast<int>(c.method);
    if (c.wantError == 0) {
      EXPECT_TRUE(ending.Returned) << static_cast<int>(c.method);
      EXPECT_NE(Sent().find("\fItem: Honey\r\nCatalog #: PT-0102\r\nPrice: $ 9.50 ea\r\n\r\n"
                            "Description: \r\nRaw.\r\nJar.\r\n"),
                std::string::npos)
          << static_cast<int>(c.method);
    }
  }
}

TEST_F(BrowseCatalogTest, EmptyCatalogShowsOneBlankItemAndNReturnsToTheMenu) {
  // With no lines to read, the text fields come out empty and the price as 0.00, yet the screen is
  // still drawn once.
  WriteFile("Catalog.dat", "");
  fake.Script({{"To process your order.\r\n", "n"}});
  ASSERT_TRUE(Browse().Returned);
  EXPECT_EQ(Sent(),
            "\fItem: \r\nCatalog #: \r\nPrice: $ 0.00 ea\r\n\r\nDescription: \r\n\r\n\r\n"
            " \r\n \r\n \r\n \r\n \r\n" +
                Legend);
}

// The question has to come exactly when an order is open as the last item is left, whether by N or
// by ordering that item. In the last case the caller orders two jars on the final screen and types
// no further command: there is no next item, so the question comes straight after the continue
// prompt.
TEST_F(BrowseCatalogTest, OnTheLastItemTheOrderInProgressIsAskedAboutBeforeReturning) {
  struct Case {
    const char* name;
    bool emptyCatalog;
    std::vector<ScriptStep> steps;
    size_t wantQuestions;
  } cases[] = {
      {"empty catalogue, O",
       true,
       {{"process your order.\r\n", "o"},
        {"desired: ", "1\r"},
        {"continue", " "},
        {"[A]bort -->", "a"}},
       1},
      {"N, N without an order",
       false,
       {{"process your order.\r\n", "n"}, {"process your order.\r\n", "n"}},
       0},
      {"O, then N on the last",
       false,
       {{"process your order.\r\n", "o"},
        {"desired: ", "1\r"},
        {"continue", " "},
        {"process your order.\r\n", "n"},
        {"[A]bort -->", "a"}},
       1},
      {"N, then O on the last",
       false,
       {{"process your order.\r\n", "n"},
        {"process your order.\r\n", "o"},
        {"desired: ", "2\r"},
        {"continue", " "},
        {"[A]bort -->", "a"}},
       1},
  };
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    // The catalogue is written anew each round, because the case before may have left the other
    // one in place.
    if (c.emptyCatalog) {
      WriteFile("Catalog.dat", "");
    } else {
      TwoItems();
    }
    fake.Script(c.steps);
    ASSERT_TRUE(Browse().Returned) << c.name;
    EXPECT_EQ(CountSent(Question), c.wantQuestions) << c.name;
    if (c.wantQuestions) {
      EXPECT_NE(SentAfter(Question).find(Deleted), std::string::npos) << c.name;
      EXPECT_FALSE(Exists("WORK.DAT")) << c.name;
    }
    EXPECT_FALSE(CurrentOrder.InProgress) << c.name;
  }
}

TEST_F(BrowseCatalogTest, PIsIgnoredWithoutAnOrder) {
  TwoItems();
  // Both P and p are typed before N on the same screen; had either been taken, the next output
  // would not be the second item.
  fake.Script({{"process your order.\r\n", "pPn"}, {"process your order.\r\n", "q"}});
  ASSERT_TRUE(Browse().Returned);
  // After the first legend the next thing the caller gets is the second item's screen.
  EXPECT_TRUE(SentAfter(Legend).starts_with("\fItem: Wildflower Honey, 2 lb Jar\r\n"));
  // CURRENT.DAT belongs to the processing of an order, so its absence shows that P started none.
  EXPECT_FALSE(Exists("CURRENT.DAT"));
}

TEST_F(BrowseCatalogTest, QuitAsksAboutAnOrderInProgressOnly) {
  TwoItems();
  fake.Script({{"process your order.\r\n", "Q"}});
  ASSERT_TRUE(Browse().Returned);
  EXPECT_TRUE(Sent().ends_with(Legend));

  fake.line.Sent.clear();
  // O on the first item moves on to the second, where Q is typed. In the answer x1A, the x and the
  // 1 are passed over and the capital A is accepted.
  fake.Script({{"process your order.\r\n", "o"},
               {"desired: ", "1\r"},
               {"continue", " "},
               {"process your order.\r\n", "q"},
               {"[A]bort -->", "x1A"}});
  ASSERT_TRUE(Browse().Returned);
  // The question stands under the second item's legend, on the same screen.
  EXPECT_NE(Sent().find("Wildflower Honey, 2 lb Jar"), std::string::npos);
  EXPECT_TRUE(SentAfter("Wildflower Honey").find(Legend + Question) != std::string::npos);
  EXPECT_NE(SentAfter(Question).find(Deleted), std::string::npos);
}

TEST_F(BrowseCatalogTest, AbortWithoutAnOrderStillShowsTheDeletionAndReturns) {
  TwoItems();
  fake.Script({{"process your order.\r\n", "a"}});
  ASSERT_TRUE(Browse().Returned);
  EXPECT_TRUE(SentAfter(Legend).starts_with("\f" + Deleted + "\r\n"));
  // The deletion message stays up for five seconds, as the fake waiter counts them.
  EXPECT_EQ(fake.waiter.PausedMs, 5000);
  // A single item screen shows that A leaves the browser instead of moving on to the next item.
  EXPECT_EQ(CountSent("Item: "), 1u);
}

TEST_F(BrowseCatalogTest, AWorkFileLeftByAnEarlierCallNeverReachesTheNewOrder) {
  TwoItems();
  // This work file is complete, headings included. If the browser added to it instead of starting
  // afresh, the nine items for 90.00 would turn up in the new caller's order.
  WriteFile("WORK.DAT",
            Dos({WorkHeaderLine, WorkDashLine,
                 "  9  Somebody Else's Item                     XX-0001      10.00    90.00"}));
  std::string workAtQuestion;
  // The file has to be copied while the question waits, since the A that answers it deletes
  // WORK.DAT. The check for an empty copy keeps the first one taken.
  fake.OnIdle = [&](FakePlatform&) {
    if (workAtQuestion.empty() && Sent().ends_with(Question)) workAtQuestion = ReadFile("WORK.DAT");
  };
  fake.Script({{"process your order.\r\n", "n"},
               {"process your order.\r\n", "o"},
               {"desired: ", "2\r"},
               {"continue", " "},
               {"[A]bort -->", "a"}});
  ASSERT_TRUE(Browse().Returned);
  // The headings appear once and the new item stands alone: 2 at 9.50 make 19.00.
  EXPECT_EQ(workAtQuestion,
            Dos({WorkHeaderLine, WorkDashLine,
                 "  2  Wildflower Honey, 2 lb Jar               PT-0102       9.50    19.00"}));
}

TEST_F(BrowseCatalogTest, TheCallersCursorAndFunctionKeysLeaveTheOrderInProgressAlone) {
  // Up arrow is ESC [ A, Down arrow ESC [ B, F1 ESC O P: none of their letters is a command.
  TwoItems();
  std::string workAtQuestion;
  bool inProgressAtQuestion = false;
  fake.OnIdle = [&](FakePlatform&) {
    if (workAtQuestion.empty() && Sent().ends_with(Question)) {
      workAtQuestion = ReadFile("WORK.DAT");
      inProgressAtQuestion = CurrentOrder.InProgress;
    }
  };
  // Taken letter by letter, the A of Up arrow would abort the order, and the O and P of F1 would
  // order again or process it. The steps with an empty cue name no text to wait for, because an
  // ignored key brings no new output.
  fake.Script({{"process your order.\r\n", "o"},
               {"desired: ", "2\r"},
               {"continue", " "},
               {"process your order.\r\n", "\x1b[A"},
               {"", "\x1b[B"},
               {"", "\x1bOP"},
               {"", "q"},
               {"[A]bort -->", "a"}});
  ASSERT_TRUE(Browse().Returned);
  // The order is still open when Q brings up the question, so no key before it closed the order.
  // Its one line is 2 at 17.95, or 35.90.
  EXPECT_TRUE(inProgressAtQuestion);
  EXPECT_EQ(workAtQuestion,
            Dos({WorkHeaderLine, WorkDashLine,
                 "  2  Kerosene Hurricane Lantern               HW-3310      17.95    35.90"}));
  EXPECT_EQ(CountSent(Deleted), 1u) << "deleted once, by the A answered to the question";
}

TEST_F(BrowseCatalogTest, TheTotalsStartFromZeroOnEveryEntry) {
  TwoItems();
  // The totals are all non-zero and the flag is set, as an earlier order could leave them, so a
  // field that the start of the browser fails to reset shows up below.
  CurrentOrder = {5, 6, 7, 8, 9, true, 10};
  // Had the old flag survived, P would begin processing and Q would ask the question, and the
  // script has no answer for either.
  fake.Script({{"process your order.\r\n", "Pq"}});
  ASSERT_TRUE(Browse().Returned);
  EXPECT_FALSE(CurrentOrder.InProgress);
  for (double total : {CurrentOrder.TotalWeight, CurrentOrder.Shipping, CurrentOrder.SubTotal,
                       CurrentOrder.Total, CurrentOrder.Tax, CurrentOrder.PerItemShipping}) {
    EXPECT_EQ(total, 0);
  }
  // P was ignored: no order was in progress once the browser had started.
  EXPECT_FALSE(Exists("CURRENT.DAT"));
}

// A local extended key is a NUL followed by a scan code, and the browser takes that code as a
// letter: End is 0x4F, the letter O, PgDn is 0x51, Q, and F7 is 0x41, A. The caller's own cursor
// keys, which arrive as escape sequences, have no such effect.
TEST_F(BrowseCatalogTest, LocalCursorAndFunctionKeysActAsTheLetterOfTheirScanCode) {
  TerminalState.SysopKeysOn = true;
  struct Case {
    uint8_t scanCode;
    std::vector<ScriptStep> after;
    std::string wantAfterLegend;
  } cases[] = {
      {platform::scan::End,
       {{"desired: ", "1\r"}, {"continue", " "}, {"[A]bort -->", "a"}},
       "\fEnter the Quantity desired: "},
      {platform::scan::PgDn, {}, ""},
      {0x41 /* F7 */, {}, "\f" + Deleted},
  };
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    WriteFile("Catalog.dat", Catalog({Record("Lantern", "HW-3310", "17.95", "2.5")}));
    // The braces keep the NUL as a real first character, where a plain string literal would end at
    // it. The third field makes the pair come from the local keyboard instead of the line.
    std::vector<ScriptStep> steps = {
        {"process your order.\r\n", std::string{'\0', char(c.scanCode)}, true}};
    fake.Script(Then(steps, c.after));
    ASSERT_TRUE(Browse().Returned) << int(c.scanCode);
    // PgDn quits with no more output. An empty string is a prefix of any text, so starts_with
    // would prove nothing here and the end of the output is checked instead.
    if (c.wantAfterLegend.empty()) {
      EXPECT_TRUE(Sent().ends_with(Legend)) << int(c.scanCode);
    } else {
      EXPECT_TRUE(SentAfter(Legend).starts_with(c.wantAfterLegend)) << int(c.scanCode);
    }
  }
}

TEST_F(BrowseCatalogTest, LongLinesAreCutTo255WithoutMovingTheRecordBoundaries) {
  // The name has 300 characters and the number 260, both over the limit of 255. The rest of a long
  // line must be skipped: read as a line of its own, the last 45 characters of the name would
  // become the catalogue number.
  WriteFile("Catalog.dat",
            Catalog({Record(std::string(300, 'x'), std::string(260, '7'), "1", "2", "d", "e"),
                     Record("Second", "S-2", "2", "3", "f", "g")}));
  fake.Script({{"process your order.\r\n", "n"}, {"process your order.\r\n", "n"}});
  ASSERT_TRUE(Browse().Returned);
  // A shown line is cut to 255 characters with its line end, so the 255 characters of the name
  // take the whole line and the next label follows directly.
  EXPECT_NE(Sent().find("Item: " + std::string(255, 'x') + "Catalog #: " + std::string(255, '7') +
                        "Price: $ 1.00 ea\r\n"),
            std::string::npos);
  // The second record still begins at its own first line, so the cut lines each counted as one.
  EXPECT_NE(Sent().find("\fItem: Second\r\nCatalog #: S-2\r\nPrice: $ 2.00 ea\r\n"),
            std::string::npos);
}

TEST_F(BrowseCatalogTest, AfterAnOrderIsProcessedBrowsingGoesOnWithTheNextItem) {
  // Three items are needed: O on the first moves to the second, P is typed there, and the third
  // shows where browsing resumes.
  WriteFile("Catalog.dat", Catalog({Record("Kerosene Hurricane Lantern", "HW-3310", "17.95", "2.5"),
                                    Record("Wildflower Honey, 2 lb Jar", "PT-0102", "9.5", "2.5"),
                                    Record("Galvanized Water Pail", "HW-0910", "12.95", "2")}));
  Customer customer;
  customer.Card = false;
  fake.Script(Then(Then({{"process your order.\r\n", "o"},
                         {"desired: ", "1\r"},
                         {"continue", " "},
                         {"process your order.\r\n", "p"}},
                        CustomerSteps(customer)),
                   {{"Hit any key to continue", " "},
                    {"Hit any key to continue", " "},
                    {"process your order.\r\n", "pq"}}));
  ASSERT_TRUE(Browse().Returned);
  EXPECT_TRUE(Exists("ORDERS.TXT"));
  EXPECT_FALSE(Exists("WORK.DAT"));
  // The order was processed from the second item's screen; the third item follows, where P is
  // ignored again and Q asks nothing.
  std::string afterStore = SentAfter("Hit any key to continue");
  // The prompt comes twice while the order is processed; cutting at the second leaves only what
  // follows it. If the second were missing, find would return npos and substr would throw, which
  // fails the test.
  afterStore = afterStore.substr(afterStore.find("Hit any key to continue"));
  EXPECT_NE(afterStore.find("\fItem: Galvanized Water Pail\r\n"), std::string::npos);
  EXPECT_EQ(afterStore.find(Question), std::string::npos);
  EXPECT_TRUE(Sent().ends_with(Legend));
  EXPECT_FALSE(CurrentOrder.InProgress);
}

TEST_F(BrowseCatalogTest, WithANodeTheWorkFilesLiveInTheNodesOwnDirectory) {
  TwoItems();
  // Another node's order in progress, in its own directory.
  const std::string others =
      Dos({WorkHeaderLine, WorkDashLine,
           "  9  Somebody Else's Item                     XX-0001      10.00    90.00"});
  std::filesystem::create_directory("NODE4");
  WriteFile("NODE4/WORK.DAT", others);
  // A node number above 0 moves WORK.DAT and CURRENT.DAT into that node's directory, here NODE3.
  // ORDERS.TXT stays in the working directory, shared by the nodes.
  SessionInfo.NodeNumber = 3;
  Customer customer;
  customer.Card = false;
  std::string workAtRecap;
  std::string currentAtRecap;
  // Both files are copied while the prompt after the recap waits, because neither is left once
  // Browse has returned.
  fake.OnIdle = [&](FakePlatform&) {
    if (workAtRecap.empty() && Sent().ends_with("Hit any key to continue")) {
      workAtRecap = ReadFile("NODE3/WORK.DAT");
      currentAtRecap = ReadFile("NODE3/CURRENT.DAT");
    }
  };
  fake.Script(Then(Then({{"process your order.\r\n", "o"},
                         {"desired: ", "2\r"},
                         {"continue", " "},
                         {"process your order.\r\n", "p"}},
                        CustomerSteps(customer)),
                   {{"Hit any key to continue", " "},
                    {"Hit any key to continue", " "},
                    {"process your order.\r\n", "q"}}));
  ASSERT_TRUE(Browse().Returned);
  const std::string item =
      "  2  Kerosene Hurricane Lantern               HW-3310      17.95    35.90";
  EXPECT_EQ(workAtRecap, Dos({WorkHeaderLine, WorkDashLine, item}));
  EXPECT_NE(currentAtRecap.find("Name: JANE Q. PUBLIC\r\n"), std::string::npos);
  // The recap came from the node's CURRENT.DAT; the order went to the shared orders file.
  EXPECT_NE(SentAfter("Here is a recap of your order.").find("Name: JANE Q. PUBLIC\r\n"),
            std::string::npos);
  EXPECT_NE(ReadFile("ORDERS.TXT").find(item), std::string::npos);
  EXPECT_FALSE(Exists("NODE3/WORK.DAT"));
  EXPECT_FALSE(Exists("NODE3/CURRENT.DAT"));
  EXPECT_FALSE(Exists("WORK.DAT"));
  EXPECT_FALSE(Exists("CURRENT.DAT"));
  // The test itself creates only NODE4. NODE3 appears during the run and must be open to its owner
  // alone.
  EXPECT_EQ(Mode("NODE3") & 0777, 0700u);
  EXPECT_EQ(ReadFile("NODE4/WORK.DAT"), others);
}

}  // namespace
}  // namespace cordavel::testing
