/*
 * Checks how the end of a session becomes text for the console, the caller and the log, and an
 * exit code. The first tests call the formatting functions directly; the later ones fill the
 * global Termination record and run ShellExitHandler, alone or through RunExitChain by way of
 * TerminalState.ExitHook. Results are read back from a FakePlatform's screen and line and from the
 * shop directory's log. Constructing a FakePlatform resets the global records, so Termination and
 * ExitHook must be set after it.
 */
#include "shell/exit_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fake/fake_platform.h"
#include "platform/errors.h"
#include "shell/door.h"
#include "shop_dir.h"
#include "terminal/ending.h"
#include "terminal/terminal_state.h"

namespace cordavel {
namespace {

// The rows sit on both sides of the class borders: 99 and 100, 149 and 150, 199 and 200, 249 and
// 250. A number without a description is printed in its place, so 18 gives "DOS ERROR      :18".
// Zero and negative numbers fall in the unknown class. Class names are padded to 15 columns so
// that the colons line up.
TEST(ErrorText, GivesTheClassOfTheNumberThenItsDescription) {
  struct Case {
    int16_t number;
    const char* want;
  } cases[] = {
      {2, "DOS ERROR      :File not found"},
      {3, "DOS ERROR      :Path not found"},
      {17, "DOS ERROR      :Can't rename across drives"},
      {18, "DOS ERROR      :18"},
      {1, "DOS ERROR      :1"},
      {99, "DOS ERROR      :99"},
      {100, "I/O ERROR      :Disk read error, read past eof on Typed File"},
      {106, "I/O ERROR      :Bad numeric format"},
      {149, "I/O ERROR      :149"},
      {150, "CRITICAL ERROR :Disk is write-protected"},
      {160, "CRITICAL ERROR :Device write fault"},
      {199, "CRITICAL ERROR :199"},
      {200, "FATAL ERROR    :Division by zero"},
      {203, "FATAL ERROR    :Heap overflow (Not enough memory to run)"},
      {207, "FATAL ERROR    :Bad floating point operation"},
      {249, "FATAL ERROR    :249"},
      {250, "UNKNOWN ERROR  :250"},
      {0, "UNKNOWN ERROR  :0"},
      {-5, "UNKNOWN ERROR  :-5"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.number), c.want) << c.number;
}

TEST(HexWord, GivesFourUpperCaseDigitsWithLeadingZeros) {
  struct Case {
    uint16_t value;
    const char* want;
  } cases[] = {
      {0, "0000"}, {10, "000A"}, {255, "00FF"}, {4096, "1000"}, {0xBEEF, "BEEF"}, {65535, "FFFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexWord(c.value), c.want) << c.value;
}

// Reasons 0 to 7 leave an exit code of 0 although the record starts with the reason in ExitCode.
// Reason 8 has no text, writes nothing and keeps its 8.
TEST(ShowExitReason, WritesTheReasonAndTellsTheCallerWhereTheTableSaysSo) {
  struct Case {
    uint8_t reason;
    const char* console;  // null: nothing is written
    const char* caller;   // null: nothing is sent
    int16_t exitCode;
  } cases[] = {
      {0, "Normal Termination", nullptr, 0},
      {1, "Carrier Lost", nullptr, 0},
      {2, "Time Limit Exceeded", "Time Expired returning you to the bbs", 0},
      {3, "User inactivity timeout-Logging user off", nullptr, 0},
      {4, "ExitInfo.bbs file not found", "Fatal Error-report error to sysop", 0},
      {5, "Dorinfo1.def file not found", "Fatal Error-report error to sysop", 0},
      {6, "Directory read\\change error", "Fatal Error-report error to sysop", 0},
      {7, "CTS-clear to send error/time out", nullptr, 0},
      {8, nullptr, nullptr, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reason));
    // Built anew for each case, to start with an empty screen and line. It has to come before the
    // two assignments below, which its constructor would undo.
    testing::FakePlatform fake;
    TerminalState.LocalMode = false;
    Termination = TerminationRecord{c.reason, std::nullopt, ""};
    ShowExitReason(c.reason);
    // ScreenLine drops trailing spaces, so an untouched row compares equal to "".
    EXPECT_EQ(fake.ScreenLine(1), c.console ? c.console : "");
    std::string caller = c.caller ? std::string(c.caller) + "\r\n" : "";
    EXPECT_EQ(fake.line.Sent, caller);
    // Text sent to the caller is also echoed on the console, on the row below the reason.
    if (c.caller) {
      EXPECT_EQ(fake.ScreenLine(2), c.caller);
    }
    EXPECT_EQ(Termination.ExitCode, c.exitCode);
  }
}

// Fixes the clock so that the date line of a report can be compared exactly.
class ExitHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.clock.Set(2026, 3, 15, 14, 5, 9);
    Termination = TerminationRecord{};
  }
  testing::FakePlatform fake;
  testing::ShopDir shop;
};

// The log text for error 101 at 0000:0000, dated by the time in SetUp; changing one means changing
// the other.
constexpr const char* ReportOf101 =
    "Date : 03-15-26 At 14:05:09\r\n"
    "Run-time error occurred\r\n"
    "Exitcode = 101\r\n"
    "I/O ERROR      :Disk write error\r\n"
    "Address of error:\r\n"
    "  Segment: 0000\r\n"
    "  Offset:  0000\r\n";

// Console and log get the same seven lines. The location 0x1234, 0x42 shows that segment and
// offset are written as four hex digits each.
TEST_F(ExitHandlerTest, ReportsARunTimeErrorOnTheConsoleAndInTheLog) {
  Termination = TerminationRecord{106, platform::ErrorLocation{0x1234, 0x42}, ""};
  ShellExitHandler();
  const char* report[] = {
      "Date : 03-15-26 At 14:05:09",
      "Run-time error occurred",
      "Exitcode = 106",
      "I/O ERROR      :Bad numeric format",
      "Address of error:",
      "  Segment: 1234",
      "  Offset:  0042",
  };
  std::string log;
  for (int n = 0; n < 7; ++n) {
    EXPECT_EQ(fake.ScreenLine(n + 1), report[n]);
    log += std::string(report[n]) + "\r\n";
  }
  EXPECT_EQ(shop.Read("CORDAVEL.LOG"), log);
  EXPECT_EQ(fake.line.Sent, "");
  // The handler clears the location but keeps the number, which is still needed as the exit code.
  EXPECT_FALSE(Termination.ErrorAt.has_value());
  EXPECT_EQ(Termination.ExitCode, 106);
}

TEST_F(ExitHandlerTest, AppendsEachReportToTheLog) {
  shop.Write("CORDAVEL.LOG", "earlier line\r\n");
  for (int run = 0; run < 2; ++run) {
    // Filled again for each run because the handler clears ErrorAt. A location of 0, 0 still
    // counts as a run-time error: what matters is that one is present.
    Termination = TerminationRecord{101, platform::ErrorLocation{0, 0}, ""};
    ShellExitHandler();
  }
  EXPECT_EQ(shop.Read("CORDAVEL.LOG"), std::string("earlier line\r\n") + ReportOf101 + ReportOf101);
}

// Without a location the ending is ordinary, and the log file is not even created.
TEST_F(ExitHandlerTest, WritesNoLogForAnOrdinaryEnding) {
  Termination = TerminationRecord{0, std::nullopt, ""};
  ShellExitHandler();
  EXPECT_EQ(fake.ScreenLine(1), "Normal Termination");
  EXPECT_FALSE(shop.Exists("CORDAVEL.LOG"));
}

// The exit chain with ExitHook counted: ToolkitExit must call it exactly once.
int hookCalls = 0;
// Passes on to the real handler, so the chain behaves as usual. FakePlatform does not reset the
// count; a test must zero it first.
void CountedExitHandler() {
  ++hookCalls;
  ShellExitHandler();
}

// These reasons have a message for the caller, so the missing carrier is noticed while sending it.
// The code is then 1, where the same reasons give 0 with the carrier present, and the hook is not
// entered a second time.
TEST_F(ExitHandlerTest, CarrierLostWhileTellingTheCallerEndsTheChainWithCode1) {
  for (uint8_t reason : {2, 5, 6}) {
    SCOPED_TRACE(static_cast<int>(reason));
    // Takes over from the fixture's platform while it lives, and its destructor installs an empty
    // set of services, so the fixture's own fake is no longer in use afterwards.
    testing::FakePlatform fresh;
    TerminalState.LocalMode = false;
    TerminalState.ExitHook = CountedExitHandler;
    fresh.line.Carrier = false;
    hookCalls = 0;
    Termination = TerminationRecord{reason, std::nullopt, ""};
    EXPECT_EQ(RunExitChain(), 1);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(fresh.line.Sent, "");
    // The console line came first; nothing after it.
    EXPECT_NE(fresh.ScreenLine(1), "");
    EXPECT_EQ(fresh.ScreenLine(2), "");
  }
}

TEST_F(ExitHandlerTest, ALogThatCannotBeOpenedStillLeavesTheReportOnTheConsoleAndItsNumber) {
  // A directory under the log's name makes opening the log fail.
  shop.MakeDir("CORDAVEL.LOG");
  TerminalState.ExitHook = CountedExitHandler;
  hookCalls = 0;
  Termination =
      TerminationRecord{2, platform::ErrorLocation{1, 2}, "cordavel: door.cfg: file not found"};
  // The code stays that of the first error, not that of the failed log. Rows 1 to 7 hold the
  // report, row 8 the record's note and row 9 the complaint about the log.
  EXPECT_EQ(RunExitChain(), 2);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(fake.ScreenLine(2), "Run-time error occurred");
  EXPECT_EQ(fake.ScreenLine(3), "Exitcode = 2");
  EXPECT_EQ(fake.ScreenLine(8), "cordavel: door.cfg: file not found");
  EXPECT_EQ(fake.ScreenLine(9),
            "cordavel: CORDAVEL.LOG: file access denied, the report above is not logged");
}

// The line number appears only when it is not 0, and a number without a description becomes
// "run-time error 18". With no file name the note is empty.
TEST_F(ExitHandlerTest, TheNoteAfterTheReportSaysWhereTheErrorHappened) {
  struct Case {
    int number;
    const char* file;
    int line;
    const char* want;
  } cases[] = {
      {106, "Catalog.dat", 14, "cordavel: Catalog.dat line 14: bad numeric format"},
      {2, "text\\MENU.ASC", 0, "cordavel: text\\MENU.ASC: file not found"},
      {160, "printer command lp", 0,
       "cordavel: printer command lp: device write fault (CORDAVEL_PRINTER names the print "
       "command; lp without it)"},
      {18, "X.DAT", 3, "cordavel: X.DAT line 3: run-time error 18"},
      {201, "", 0, ""},
  };
  for (const Case& c : cases) {
    platform::RunTimeError error(c.number, platform::ErrorLocation{});
    error.File = c.file;
    error.Line = c.line;
    EXPECT_EQ(ErrorNote(error), c.want);
  }
  // The note follows the seven lines of the report on the console; the log keeps the seven.
  Termination = TerminationRecord{106, platform::ErrorLocation{}, ErrorNote([] {
                                    platform::RunTimeError error(106, platform::ErrorLocation{});
                                    error.File = "Catalog.dat";
                                    error.Line = 14;
                                    return error;
                                  }())};
  ShellExitHandler();
  EXPECT_EQ(fake.ScreenLine(8), "cordavel: Catalog.dat line 14: bad numeric format");
  std::string log = shop.Read("CORDAVEL.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7);
  EXPECT_EQ(log.find("cordavel:"), std::string::npos);
}

// The same number means different things with and without a location: 2 with one is error 2 and
// reaches the BBS as 2, while 1 and 3 without one are exit reasons and give 0.
TEST_F(ExitHandlerTest, TheChainGivesTheBbsTheErrorNumberOrZero) {
  struct Case {
    TerminationRecord ending;
    int want;
  } cases[] = {
      {{0, std::nullopt, ""}, 0},
      {{1, std::nullopt, ""}, 0},
      {{3, std::nullopt, ""}, 0},
      {{2, platform::ErrorLocation{}, ""}, 2},
      {{106, platform::ErrorLocation{}, ""}, 106},
      {{160, platform::ErrorLocation{7, 8}, ""}, 160},
  };
  for (const Case& c : cases) {
    testing::FakePlatform fresh;
    // Set in each round, since constructing the fresh platform has just reset TerminalState.
    TerminalState.ExitHook = ShellExitHandler;
    Termination = c.ending;
    EXPECT_EQ(RunExitChain(), c.want) << c.ending.ExitCode;
  }
}

}  // namespace
}  // namespace cordavel
