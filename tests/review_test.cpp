#include "ordering/review.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "caller_bytes.h"
#include "ordering/order_record.h"
#include "shell/door.h"
#include "shell/exit_report.h"
#include "shop_fixture.h"
#include "terminal/session_info.h"

namespace cordavel::testing {
namespace {

const std::string End =
    "**********************************END OF ORDER**********************************";

// Two orders as they are stored, each ending with its form-feed line.
const std::string TwoOrders =
    Dos({"Date: 3/7/1992  Time: 9:5:3", "Name: FIRST BUYER", "", "Paying by Check or Money Order",
         "", End, "\f", "Date: 3/8/1992  Time: 14:20:0", "Name: SECOND BUYER", "",
         "Paying by Check or Money Order", "", End, "\f"});
// The same orders as the screen copy must hold them: without the two form-feed lines, so 14 stored
// lines become 12.
const std::string TwoOrdersOnScreen =
    Dos({"Date: 3/7/1992  Time: 9:5:3", "Name: FIRST BUYER", "", "Paying by Check or Money Order",
         "", End, "Date: 3/8/1992  Time: 14:20:0", "Name: SECOND BUYER", "",
         "Paying by Check or Money Order", "", End});

// These prompts are compared byte for byte with what was sent, so spacing and line ends count.
const std::string Offer = "You have orders waiting-would you like to view them? Yes or No->";
const std::string PasswordPrompt = "Enter the password: ";
// The CR LF belongs to the prompt: a hook that tests ends_with(SendTo) acts only once the whole
// line is out and nothing has followed it.
const std::string SendTo = "Send file to [1] Screen [2] Printer?\r\n";
const std::string EraseQuestion = "Do you want to erase the orders file?Yes or No->";

// Whether the erase took all of the file NAME: it is gone, or on Windows emptied in place (where
// a removed file that another copy of the door holds open would take that copy's record along).
bool ErasedWhole(const std::string& name) {
  std::error_code missing;
  uintmax_t size = std::filesystem::file_size(name, missing);
#ifdef _WIN32
  return !missing && size == 0;
#else
  (void)size;
  return missing.value() != 0;
#endif
}

class ReviewOrdersTest : public ShopTest {
 protected:
  void SetUp() override {
    // Must come first: it makes the temporary directory the current one, and the relative name
    // ORDERS.TXT below has to land there.
    ShopTest::SetUp();
    // In capitals because typed text is upper-cased before it is compared.
    Config.SysopPassword = "OPENSESAME";
    WriteFile("ORDERS.TXT", TwoOrders);
  }
  // The script has to be queued before the review starts, since the review reads its keys from it.
  // The Ending tells a normal return from an exit reason or an error number.
  Ending Review(std::vector<ScriptStep> steps) {
    fake.Script(steps);
    return Run([] { ReviewOrders(); });
  }
};

TEST_F(ReviewOrdersTest, TheExitChainRemovesTheScreenCopyOfAReviewCutShort) {
  // THEWORK.DAT holds every waiting order; a hang-up at the choice must not leave it behind.
  TerminalState.ExitHook = ShellExitHandler;
  // The sent bytes end with the choice prompt only while the review waits for 1 or 2. By then
  // THEWORK.DAT is written, so the hang-up falls between making the copy and removing it.
  fake.OnIdle = [](FakePlatform& f) {
    if (f.line.Sent.ends_with(SendTo)) f.line.Carrier = false;
  };
  Ending ending = Review({{"Yes or No->", "y"}, {PasswordPrompt, "OPENSESAME\r"}});
  EXPECT_EQ(ending.Reason, 1);
  // The review does not remove its copy when the exit cuts it short; that is left to the exit
  // chain below.
  EXPECT_TRUE(Exists("THEWORK.DAT"));
  // Run has caught the exit, so the test fills in the termination record by hand, with the same
  // reason 1, before it runs the chain.
  Termination = TerminationRecord{1, std::nullopt, ""};
  EXPECT_EQ(RunExitChain(), 0);
  EXPECT_FALSE(Exists("THEWORK.DAT"));
  // The chain removes only the copy; the stored orders must come through byte for byte.
  EXPECT_EQ(ReadFile("ORDERS.TXT"), TwoOrders);
}

TEST_F(ReviewOrdersTest, TheExitChainRemovesAScreenCopyLeftByAKilledDoor) {
  // A door killed during its review leaves the copy under its own name; this call never reviews.
  TerminalState.ExitHook = ShellExitHandler;
  // The test writes the copy itself, so the chain cannot rely on anything a review in this test
  // has remembered about it.
  WriteFile("THEWORK.DAT", TwoOrdersOnScreen);
  Termination = TerminationRecord{1, std::nullopt, ""};
  EXPECT_EQ(RunExitChain(), 0);
  EXPECT_FALSE(Exists("THEWORK.DAT"));
}

TEST_F(ReviewOrdersTest, TheExitChainRemovesAScreenCopyCutShortUnderAnotherSpelling) {
  TerminalState.ExitHook = ShellExitHandler;
  // A review writes its copy into a file that already stood there under another spelling; a
  // hang-up at the choice must not leave that one behind either.
  WriteFile("thework.dat", "an older copy\r\n");
  fake.OnIdle = [](FakePlatform& f) {
    if (f.line.Sent.ends_with(SendTo)) f.line.Carrier = false;
  };
  EXPECT_EQ(Review({{"Yes or No->", "y"}, {PasswordPrompt, "OPENSESAME\r"}}).Reason, 1);
  // The older text must be replaced, not appended to, and under the old spelling. An ASSERT,
  // because the removal checks below prove little unless the review really wrote to this file.
  ASSERT_EQ(ReadFile("thework.dat"), TwoOrdersOnScreen);
  Termination = TerminationRecord{1, std::nullopt, ""};
  EXPECT_EQ(RunExitChain(), 0);
  EXPECT_FALSE(Exists("thework.dat"));
  // Where file names are case-sensitive the two spellings are two files, so both are checked.
  EXPECT_FALSE(Exists("THEWORK.DAT"));
  EXPECT_EQ(ReadFile("ORDERS.TXT"), TwoOrders);
}

TEST_F(ReviewOrdersTest, DecliningTheOfferTouchesNothing) {
  // The x is no answer: it is passed over without an echo, and the n after it is echoed as a
  // capital N.
  ASSERT_TRUE(Review({{"Yes or No->", "xn"}}).Returned);
  // The 12 characters rubbed out are the 11 of "Yes or No->" and the one answer.
  EXPECT_EQ(Sent(), Offer + "N" + Rubout(12));
  EXPECT_EQ(ReadFile("ORDERS.TXT"), TwoOrders);
  EXPECT_FALSE(Exists("THEWORK.DAT"));
}

TEST_F(ReviewOrdersTest, OnlyTheExactPasswordInCapitalsOpensTheOrders) {
  struct Case {
    std::string configured;
    std::string typed;
    bool wantOpen;
  } cases[] = {
      {"OPENSESAME", "OPENSESAME", true},
      {"OPENSESAME", "opensesame", true},  // typed text is upper-cased
      {"OPENSESAME", "OPENSESAM", false},
      {"OPENSESAME", "OPENSESAME ", false},
      {"OpenSesame", "OpenSesame", false},                  // a lower-case password can never match
      {std::string(61, 'K'), std::string(61, 'K'), false},  // the 61st character is refused
      {std::string(60, 'K'), std::string(60, 'K'), true},
      {"", "", true},
  };
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    Config.SysopPassword = c.configured;
    // A wrong password ends the review; a right one goes on to the screen or printer question.
    Ending ending = Review({{"Yes or No->", "y"},
                            {PasswordPrompt, c.typed + "\r"},
                            {"[2] Printer?", "1"},
                            {"Hit any key to continue", " "},
                            {"Yes or No->", "n"}});
    ASSERT_TRUE(ending.Returned) << c.typed;
    std::string afterPrompt = SentAfter(PasswordPrompt);
    size_t shown = std::min<size_t>(c.typed.size(), 60);
    EXPECT_TRUE(afterPrompt.starts_with(std::string(shown, '*'))) << c.typed;
    if (!c.typed.empty()) {
      EXPECT_EQ(afterPrompt.find(c.typed), std::string::npos) << c.typed;
    }
    if (c.wantOpen) {
      EXPECT_NE(afterPrompt.find(SendTo), std::string::npos) << c.typed;
    } else {
      // The prompt and 60 stars fill the row: its line end is not sent.
      EXPECT_EQ(PasswordPrompt + afterPrompt,
                AsCallerGetsIt(PasswordPrompt + std::string(shown, '*') +
                               (c.typed.size() > 60 ? "\a" : "") + "\r\nIncorrect Password\r\n"))
          << c.typed;
    }
    EXPECT_EQ(ReadFile("ORDERS.TXT"), TwoOrders);
    EXPECT_FALSE(Exists("THEWORK.DAT"));
  }
}

TEST_F(ReviewOrdersTest, TheScreenCopyLeavesOutTheFormFeedLines) {
  std::string copyWhileShown;
  unsigned copyMode = 0;
  fake.OnIdle = [&](FakePlatform&) {
    if (copyWhileShown.empty() && Sent().ends_with("Hit any key to continue")) {
      copyWhileShown = ReadFile("THEWORK.DAT");
      copyMode = Mode("THEWORK.DAT");
    }
  };
  ASSERT_TRUE(Review({{"Yes or No->", "Y"},
                      {PasswordPrompt, "opensesame\r"},
                      {"[2] Printer?", "x3\r1"},
                      {"Hit any key to continue", " "},
                      {"Yes or No->", "N"}})
                  .Returned);
  EXPECT_EQ(copyWhileShown, TwoOrdersOnScreen);
  EXPECT_EQ(copyMode, 0600u);
  // Two lines shorter: the two form-feed lines.
  size_t linesStored = std::count(TwoOrders.begin(), TwoOrders.end(), '\n');
  size_t linesShown = std::count(copyWhileShown.begin(), copyWhileShown.end(), '\n');
  EXPECT_EQ(linesShown + 2, linesStored);
  EXPECT_NE(SentAfter(SendTo).find(AsCallerGetsIt(TwoOrdersOnScreen) + "Hit any key to continue"),
            std::string::npos);
  EXPECT_FALSE(Exists("THEWORK.DAT"));
  EXPECT_EQ(ReadFile("ORDERS.TXT"), TwoOrders);
}

TEST_F(ReviewOrdersTest, AHandEditedOrdersFileWithLoneLineFeedsShowsEveryLine) {
  std::string lfOnly = TwoOrders;
  for (size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;) lfOnly.erase(at, 1);
  WriteFile("ORDERS.TXT", lfOnly);
  ASSERT_TRUE(Review({{"Yes or No->", "Y"},
                      {PasswordPrompt, "opensesame\r"},
                      {"[2] Printer?", "1"},
                      {"Hit any key to continue", " "},
                      {"Yes or No->", "N"}})
                  .Returned);
  EXPECT_NE(SentAfter(SendTo).find(AsCallerGetsIt(TwoOrdersOnScreen) + "Hit any key to continue"),
            std::string::npos);
  EXPECT_EQ(ReadFile("ORDERS.TXT"), lfOnly);
}

TEST_F(ReviewOrdersTest, ThePrinterGetsTheOrdersFileWithItsFormFeeds) {
  ASSERT_TRUE(Review({{"Yes or No->", "y"},
                      {PasswordPrompt, "OPENSESAME\r"},
                      {"[2] Printer?", "2"},
                      {"Yes or No->", "n"}})
                  .Returned);
  // The printer gets the stored file rather than the screen copy, so the form feeds are there. Its
  // 14 lines, seven for each order, give the 14 dots expected below.
  EXPECT_EQ(fake.printer.Printed, TwoOrders);
  EXPECT_FALSE(fake.printer.IsOpen);
  // One dot per line printed.
  EXPECT_NE(
      Sent().find(SendTo + "Printing please wait" + std::string(14, '.') + "\r\n" + EraseQuestion),
      std::string::npos);
  EXPECT_FALSE(Exists("THEWORK.DAT"));
}

TEST_F(ReviewOrdersTest, TheOrdersFileIsErasedOnlyAfterTwoYes) {
  const std::string sure = "Are you sure? Yes or No->";
  struct Case {
    std::string answers;
    bool wantKept;
    std::string wantEnd;
  } cases[] = {
      {"n", true, EraseQuestion + "N" + Rubout(12) + "\r\n"},
      {"yn", true, EraseQuestion + "Y" + Rubout(12) + "\r\n" + sure + "N" + Rubout(13) + "\r\n"},
      {"yy", false, EraseQuestion + "Y" + Rubout(12) + "\r\n" + sure + "Y" + Rubout(13) + "\r\n"},
  };
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    WriteFile("ORDERS.TXT", TwoOrders);
    std::vector<ScriptStep> steps = {{"Yes or No->", "y"},
                                     {PasswordPrompt, "OPENSESAME\r"},
                                     {"[2] Printer?", "2"},
                                     {"erase the orders file?Yes or No->", c.answers.substr(0, 1)}};
    if (c.answers.size() > 1) steps.push_back({sure, c.answers.substr(1, 1)});
    ASSERT_TRUE(Review(steps).Returned) << c.answers;
    EXPECT_EQ(!ErasedWhole("ORDERS.TXT"), c.wantKept) << c.answers;
    EXPECT_FALSE(Exists("THEWORK.DAT")) << c.answers;
    EXPECT_TRUE(Sent().ends_with(c.wantEnd)) << c.answers;
  }
}

TEST_F(ReviewOrdersTest, TheEraseKeepsAnOrderThatAnotherNodeStoredWhileTheSysopLooked) {
  const std::string third =
      Dos({"Date: 3/9/1992  Time: 8:0:0", "Name: THIRD BUYER", "", End, "\f"});
  struct Case {
    const char* name;
    std::string output;    // the key at "[1] Screen [2] Printer?"
    std::string storedAt;  // the prompt at which the other node stores its order
    std::string want;      // ORDERS.TXT after the erase
  } cases[] = {
      // Stored while the sysop reads the screen copy: it was not shown, so it stays.
      {"screen, stored while shown", "1", "Hit any key to continue", third},
      {"screen, stored at the question", "1", "Are you sure? Yes or No->", third},
      {"printer, stored at the question", "2", "Are you sure? Yes or No->", third},
      // Stored before the choice: the printer, which reads the file later, printed it too.
      {"printer, stored before printing", "2", SendTo, ""},
  };
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    fake.printer.Printed.clear();
    WriteFile("ORDERS.TXT", TwoOrders);
    chmod("ORDERS.TXT", 0600);  // as the door makes it; what is kept stays private
    const unsigned mode = Mode("ORDERS.TXT");
    bool stored = false;
    fake.OnIdle = [&](FakePlatform&) {
      if (stored || !Sent().ends_with(c.storedAt)) return;
      stored = true;
      platform::DosFile other;
      other.CheckedOpen("ORDERS.TXT", platform::OpenMode::AppendExclusive, true);
      other.CheckedWrite(third);
      other.CheckedClose();
    };
    std::vector<ScriptStep> steps = {
        {"Yes or No->", "y"}, {PasswordPrompt, "OPENSESAME\r"}, {"[2] Printer?", c.output}};
    if (c.output == "1") steps.push_back({"Hit any key to continue", " "});
    steps.push_back({"erase the orders file?Yes or No->", "y"});
    steps.push_back({"Are you sure? Yes or No->", "y"});
    ASSERT_TRUE(Review(steps).Returned) << c.name;
    ASSERT_TRUE(stored) << c.name;
    if (c.want.empty()) {
      EXPECT_TRUE(ErasedWhole("ORDERS.TXT")) << c.name;
      EXPECT_EQ(fake.printer.Printed, TwoOrders + third) << c.name;
    } else {
      EXPECT_EQ(ReadFile("ORDERS.TXT"), c.want) << c.name;
      EXPECT_EQ(Mode("ORDERS.TXT"), mode) << c.name;
    }
    EXPECT_EQ(Sent().find("THIRD BUYER"), std::string::npos) << c.name;
    std::remove("ORDERS.TXT");
  }
}

// An order record as stored, for the buyer NAME.
std::string OrderOf(const std::string& name) {
  return Dos({"Date: 3/7/1992  Time: 9:5:3", "Name: " + name, "", "Paying by Check or Money Order",
              "", End, "\f"});
}

TEST_F(ReviewOrdersTest, AListingStoppedAtMoreErasesOnlyTheOrdersShownToTheirEnd) {
  std::vector<std::string> six;
  for (const char* name : {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"})
    six.push_back(OrderOf(name));
  auto from = [&](size_t first) {
    std::string kept;
    for (size_t i = first; i < six.size(); ++i) kept += six[i];
    return kept;
  };
  // Each record is six lines on the screen; the first page leaves the three rows above the
  // listing (the offer, the password and the question) in view.
  struct Case {
    uint8_t screenLines;
    std::string want;  // ORDERS.TXT after the erase
  } cases[] = {
      {11, from(1)},  // the second order was cut off after its Name line: it stays
      {9, from(1)},   // the page ended with the first order's last line
      {15, from(2)},  // two whole orders
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.screenLines));
    WriteFile("ORDERS.TXT", from(0));
    chmod("ORDERS.TXT", 0600);
    fake.line.Sent.clear();
    TerminalState.ScreenLines = c.screenLines;
    ASSERT_TRUE(Review({{"Yes or No->", "y"},
                        {PasswordPrompt, "OPENSESAME\r"},
                        {"[2] Printer?", "1"},
                        {"More? (Y,n) ", "n"},
                        {"Hit any key to continue", " "},
                        {"erase the orders file?Yes or No->", "y"},
                        {"Are you sure? Yes or No->", "y"}})
                    .Returned);
    EXPECT_EQ(Sent().find("Name: SIX"), std::string::npos);
    EXPECT_EQ(ReadFile("ORDERS.TXT"), c.want);
  }
  // Stopped before the first order's end: nothing was shown whole, and nothing goes.
  WriteFile("ORDERS.TXT", from(0));
  TerminalState.ScreenLines = 2;
  ASSERT_TRUE(Review({{"Yes or No->", "y"},
                      {PasswordPrompt, "OPENSESAME\r"},
                      {"[2] Printer?", "1"},
                      {"More? (Y,n) ", "n"},
                      {"Hit any key to continue", " "},
                      {"erase the orders file?Yes or No->", "y"},
                      {"Are you sure? Yes or No->", "y"}})
                  .Returned);
  EXPECT_EQ(ReadFile("ORDERS.TXT"), from(0));
}

TEST_F(ReviewOrdersTest, AnEndMarkInsideTheFileEndsWhatIsShownAndWhatIsErased) {
  // An archived order with its end mark, then the live file joined after it.
  const std::string archived = OrderOf("ARCHIVED");
  const std::string live = OrderOf("LATER ONE") + OrderOf("LATER TWO") + OrderOf("LATER THREE");
  ASSERT_GT(live.size(), 128u);
  for (const char* output : {"1", "2"}) {
    SCOPED_TRACE(output);
    WriteFile("ORDERS.TXT", archived + "\x1a" + live);
    chmod("ORDERS.TXT", 0600);
    fake.line.Sent.clear();
    fake.printer.Printed.clear();
    std::vector<ScriptStep> steps = {
        {"Yes or No->", "y"}, {PasswordPrompt, "OPENSESAME\r"}, {"[2] Printer?", output}};
    if (std::string(output) == "1") steps.push_back({"Hit any key to continue", " "});
    steps.push_back({"erase the orders file?Yes or No->", "y"});
    steps.push_back({"Are you sure? Yes or No->", "y"});
    ASSERT_TRUE(Review(steps).Returned);
    EXPECT_EQ(Sent().find("LATER"), std::string::npos);
    EXPECT_EQ(fake.printer.Printed.find("LATER"), std::string::npos);
    // What followed the mark stays, and the next review shows it.
    EXPECT_EQ(ReadFile("ORDERS.TXT"), live);
  }
  // Marks alone after what was shown (a DOS editor's end of file): the file goes.
  WriteFile("ORDERS.TXT", archived + std::string(3, '\x1a'));
  ASSERT_TRUE(Review({{"Yes or No->", "y"},
                      {PasswordPrompt, "OPENSESAME\r"},
                      {"[2] Printer?", "2"},
                      {"erase the orders file?Yes or No->", "y"},
                      {"Are you sure? Yes or No->", "y"}})
                  .Returned);
  EXPECT_TRUE(ErasedWhole("ORDERS.TXT"));
}

TEST_F(ReviewOrdersTest, WithANodeTheScreenCopyIsInTheNodesDirectory) {
  SessionInfo.NodeNumber = 3;
  std::string copyWhileShown;
  fake.OnIdle = [&](FakePlatform&) {
    if (copyWhileShown.empty() && Sent().ends_with("Hit any key to continue")) {
      copyWhileShown = ReadFile("NODE3/THEWORK.DAT");
    }
  };
  ASSERT_TRUE(Review({{"Yes or No->", "Y"},
                      {PasswordPrompt, "opensesame\r"},
                      {"[2] Printer?", "1"},
                      {"Hit any key to continue", " "},
                      {"Yes or No->", "N"}})
                  .Returned);
  EXPECT_EQ(copyWhileShown, TwoOrdersOnScreen);
  EXPECT_NE(SentAfter(SendTo).find(AsCallerGetsIt(TwoOrdersOnScreen)), std::string::npos);
  EXPECT_FALSE(Exists("NODE3/THEWORK.DAT"));
  EXPECT_FALSE(Exists("THEWORK.DAT"));
  EXPECT_EQ(ReadFile("ORDERS.TXT"), TwoOrders);
}

TEST_F(ReviewOrdersTest, APrinterFaultLeavesBothFilesOnDisk) {
  fake.printer.Fail = true;
  Ending ending =
      Review({{"Yes or No->", "y"}, {PasswordPrompt, "OPENSESAME\r"}, {"[2] Printer?", "2"}});
  // The fault leaves the review as a run-time error, so the script holds no answer for the erase
  // question.
  EXPECT_EQ(ending.ErrorNumber, 160);
  EXPECT_EQ(ReadFile("ORDERS.TXT"), TwoOrders);
  // The copy is made before the choice, so it exists even for the printer, and the error ends the
  // review before its removal.
  EXPECT_EQ(ReadFile("THEWORK.DAT"), TwoOrdersOnScreen);
}

}  // namespace
}  // namespace cordavel::testing
