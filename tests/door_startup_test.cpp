/*
 * Runs the door's start-up and shut-down against a fake platform and a shop directory on disk,
 * then checks the local screen, the bytes sent to the caller, the log and the global state. The
 * fixture writes a working door.cfg and drop/DOOR.SYS, which a test overwrites or removes before
 * it starts the door. RunDoor plays a call to its end, while StartDoor stops after start-up so
 * that the state can be examined. The platform is never passed in: the door uses the FakePlatform
 * made last, so loops construct a new one per case, before the door starts, to get an empty screen
 * and line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "config/config.h"
#include "fake/fake_platform.h"
#include "held_lock.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "shell/door.h"
#include "shell/exit_report.h"
#include "shell/main_menu.h"
#include "shell/punt.h"
#include "shop_dir.h"
#include "terminal/ending.h"
#include "terminal/keys.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel {
namespace {

using testing::TextLines;

std::vector<std::string> ConfigLines(const std::string& dropPath) {
  return {"text", dropPath, "0.06", "TX", "YES", "WEIGHT", "100", "PASSWORD"};
}

std::vector<std::string> DoorSys(const std::string& port, const std::string& graphics) {
  return {port,  "19200", "8",          "1",           "300",      "Y",        "Y",
          "Y",   "Y",     "JOHN SMITH", "SPRINGFIELD", "555-1212", "555-1213", "SECRET",
          "100", "12",    "01-01-92",   "3600",        "60",       graphics,   "23"};
}

// The paths in the options and in door.cfg are relative and are found in the shop's directory.
class DoorTest : public ::testing::Test {
 protected:
  // The text directory stays empty, so the menu shows "missing file: " instead of its display
  // file; the scripts wait for those words before they type q.
  void SetUp() override {
    shop.MakeDir("drop");
    shop.MakeDir("text");
    shop.Write("door.cfg", TextLines(ConfigLines("drop")));
    shop.Write("drop/DOOR.SYS", TextLines(DoorSys("COM1:", "GR")));
    options.ConfigPath = "door.cfg";
  }

  // The local screen's lines from the top down to the first empty one.
  std::vector<std::string> ConsoleLines() const {
    std::vector<std::string> lines;
    for (int n = 1; n <= 23 && !fake.ScreenLine(n).empty(); ++n)
      lines.push_back(fake.ScreenLine(n));
    return lines;
  }

  testing::FakePlatform fake;
  testing::ShopDir shop;
  DoorOptions options;
};

TEST_F(DoorTest, StartsUpInOrderAndEndsNormally) {
  std::vector<std::string> startLines;
  fake.OnIdle = [&](testing::FakePlatform&) {
    if (startLines.empty()) startLines = ConsoleLines();
  };
  // The caller passes the title screen, then quits at the menu (this shop has no menu file).
  fake.Script({{"Hit any key to continue.", " "}, {"missing file: ", "q"}});
  EXPECT_EQ(RunDoor(options), 0);
  // Must stop the test here: begin() + 3 below would run past the end of a shorter list.
  ASSERT_GE(startLines.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(startLines.begin(), startLines.begin() + 3),
      (std::vector<std::string>{"Reading Config File", "Reading Door.sys", "Fossil Detected"}));
  EXPECT_NE(fake.ScreenText().find("Normal Termination"), std::string::npos);
  EXPECT_EQ(Config.DropPath, "drop");
  // DOOR.SYS has JOHN SMITH in capitals; the door stores it in mixed case.
  EXPECT_EQ(SessionInfo.UserName, "John Smith");
  EXPECT_FALSE(TerminalState.LocalMode);
  EXPECT_EQ(fake.line.InitialisedPorts, std::vector<uint8_t>{0});
  // The console notes are the sysop's: the caller's first bytes are the light grey of the last
  // start-up step and the title screen's first line end.
  EXPECT_EQ(fake.line.Sent.rfind("\x1b[0;0;37;40m\r\n", 0), 0u);
  EXPECT_EQ(fake.line.Sent.find("Reading"), std::string::npos);
  EXPECT_NE(fake.line.Sent.find("Now returning you to the bbs"), std::string::npos);
  EXPECT_FALSE(shop.Exists("CORDAVEL.LOG"));
}

TEST_F(DoorTest, ShowsTheCallerAndTheSysopKeysInTheStatusArea) {
  RunDoor(options);
  EXPECT_EQ(fake.video.Text(24, 1, 37), "John Smith of Springfield at 300 baud");
  EXPECT_EQ(fake.video.Text(24, 70, 77), "[Line 1]");
  EXPECT_EQ(fake.ScreenLine(25),
            " [Alt-C] Chat  [Alt-X] Punt User                      Cordavel Version 1.0");
  // Checks the full width, so the blanks between the texts must carry the status colour as well.
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(fake.video.At(col, 24).Attr, 0x70) << col;
    EXPECT_EQ(fake.video.At(col, 25).Attr, 0x70) << col;
  }
}

TEST_F(DoorTest, APlainTextCallerGetsNoColourAndNoConsoleNotes) {
  shop.Write("drop/DOOR.SYS", TextLines(DoorSys("COM2:", "NG")));
  fake.Script({{"Hit any key to continue.", " "}, {"missing file: ", "q"}});
  EXPECT_EQ(RunDoor(options), 0);
  EXPECT_EQ(fake.line.InitialisedPorts, std::vector<uint8_t>{1});
  // rfind with position 0 can match only at the start, so this tests what the caller receives
  // first.
  EXPECT_EQ(fake.line.Sent.rfind("\r\n", 0), 0u);
  EXPECT_EQ(fake.line.Sent.find('\x1b'), std::string::npos);
  EXPECT_EQ(fake.line.Sent.find("Reading"), std::string::npos);
}

// A missing driver changes the third start-up note and leaves FossilActive false, but the call
// still runs to its normal end with 0.
TEST_F(DoorTest, SaysSoWhenNoDriverAnswersAndGoesOn) {
  fake.line.DriverPresent = false;
  std::vector<std::string> startLines;
  fake.OnIdle = [&](testing::FakePlatform&) {
    if (startLines.empty()) startLines = ConsoleLines();
  };
  fake.Script({{"Hit any key to continue.", " "}, {"missing file: ", "q"}});
  EXPECT_EQ(RunDoor(options), 0);
  ASSERT_GE(startLines.size(), 3u);
  EXPECT_EQ(startLines[2], "Fossil Driver Not Detected");
  EXPECT_FALSE(TerminalState.FossilActive);
}

TEST_F(DoorTest, ChoosesTheLineOnceTheDropFileIsReadAndBeforeTheDriver) {
  bool called = false;
  // The checks inside the hook fix its place in the order: the name is already read from the drop
  // file, and no port is initialised yet. The called flag is needed because those checks would
  // pass unnoticed if the hook never ran.
  options.ChooseLine = [&] {
    called = true;
    EXPECT_FALSE(TerminalState.LocalMode);
    EXPECT_EQ(SessionInfo.UserName, "John Smith");
    EXPECT_TRUE(fake.line.InitialisedPorts.empty());
  };
  RunDoor(options);
  EXPECT_TRUE(called);
}

TEST_F(DoorTest, ALineGivenOnTheCommandLineMakesTheCallRemoteWhateverThePort) {
  struct Case {
    const char* port;
    bool lineGiven;
    bool wantLocal;
  } cases[] = {
      {"COM0:", false, true}, {"COM0:", true, false},  {"COM5:", true, false},
      {"COM2:", true, false}, {"COM2:", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + (c.lineGiven ? " with a line" : " without"));
    testing::FakePlatform fresh;
    shop.Write("drop/DOOR.SYS", TextLines(DoorSys(c.port, "GR")));
    options.LineGiven = c.lineGiven;
    // Starts as the opposite of the expected value, so a hook that is not called fails the case.
    // For COM0: with a line given, it starts true and must become false.
    bool localWhenChosen = !c.wantLocal;
    options.ChooseLine = [&] { localWhenChosen = TerminalState.LocalMode; };
    StartDoor(options);
    EXPECT_EQ(localWhenChosen, c.wantLocal);
    EXPECT_EQ(TerminalState.LocalMode, c.wantLocal);
  }
}

// The two drop directories name different callers, so the stored name shows which file was read.
// The command line's directory wins over the configured one, with a trailing slash and a
// lower-case file name accepted.
TEST_F(DoorTest, TheCommandLineNamesTheDropDirectoryAndTheNode) {
  shop.MakeDir("node3");
  shop.Write("node3/door.sys", TextLines(DoorSys("COM1:", "GR")));
  shop.Write("drop/DOOR.SYS", TextLines({"SOMEONE ELSE", "1", "2400", "30", "G", "0"}));
  options.DropPath = "node3/";
  options.Node = 3;
  StartDoor(options);
  EXPECT_EQ(SessionInfo.UserName, "John Smith");
  EXPECT_EQ(SessionInfo.NodeNumber, 3);
  EXPECT_EQ(fake.video.Text(24, 70, 77), "[Line 3]");
  EXPECT_EQ(Config.DropPath, "drop");  // the configuration itself is as the file says
}

// Node 0 stands for unknown in SessionInfo; the status line shows 1 in its place.
TEST_F(DoorTest, WithoutANodeTheStatusLineShowsLine1AndTheNodeIsUnknown) {
  StartDoor(options);
  EXPECT_EQ(SessionInfo.NodeNumber, 0);
  EXPECT_EQ(fake.video.Text(24, 70, 77), "[Line 1]");
}

TEST_F(DoorTest, ASecondDoorOnAHeldNodeSaysItIsBusyAndTouchesNothing) {
  // The running door of node 1 holds its lock, with its order and its screen copy on disk.
  shop.MakeDir("NODE1");
  shop.Write("NODE1/WORK.DAT", "the other caller's order\r\n");
  shop.Write("NODE1/THEWORK.DAT", "the other caller's screen copy\r\n");
  testing::HeldLock running(shop.Path() + "/NODE1/cordavel.lock");
  ASSERT_TRUE(running.Held());
  options.Node = 1;
  bool monitorStarted = false;
  options.StartMonitor = [&] { monitorStarted = true; };
  fake.Script({{"Hit any key to continue.", " "}, {"missing file: ", "q"}});
  // The port is initialised before the lock is tried, which is how a refused caller can still be
  // told. The local screen gets an additional line naming the lock file, which is not sent to the
  // caller.
  EXPECT_EQ(RunDoor(options), StartRefused);
  EXPECT_EQ(ConsoleLines(),
            (std::vector<std::string>{"Reading Config File", "Reading Door.sys",
                                      "Node 1 is busy: a running door holds NODE1/cordavel.lock",
                                      "Node 1 is busy, returning you to the bbs"}));
  EXPECT_EQ(fake.line.Sent, "\x1B[0;0;37;40mNode 1 is busy, returning you to the bbs\r\n");
  EXPECT_EQ(fake.line.InitialisedPorts, std::vector<uint8_t>{0});
  // The refusal comes before the monitor is started.
  EXPECT_FALSE(monitorStarted);
  EXPECT_EQ(shop.Read("NODE1/WORK.DAT"), "the other caller's order\r\n");
  EXPECT_EQ(shop.Read("NODE1/THEWORK.DAT"), "the other caller's screen copy\r\n");
  EXPECT_TRUE(shop.Exists("NODE1/cordavel.lock"));
  EXPECT_FALSE(shop.Exists("CORDAVEL.LOG"));
}

TEST_F(DoorTest, HoldsItsNodeForTheWholeCallAndLetsItGoAtTheEnd) {
  options.Node = 2;
  bool heldInTheCall = false;
  fake.OnIdle = [&](testing::FakePlatform&) {
    if (heldInTheCall) return;
    // Another copy of the door cannot take the node while this one waits for the caller.
    if (!shop.Exists("NODE2/cordavel.lock")) return;
    // This attempt must not wait: the holder is the run that called this callback, and it cannot
    // release the lock until the callback returns.
    testing::HeldLock other(shop.Path() + "/NODE2/cordavel.lock", /*wait=*/false);
    heldInTheCall = !other.Held();
  };
  fake.Script({{"Hit any key to continue.", " "}, {"missing file: ", "q"}});
  EXPECT_EQ(RunDoor(options), 0);
  EXPECT_TRUE(heldInTheCall);
  // The lock file is removed at the end of the call, not merely unlocked.
  EXPECT_FALSE(shop.Exists("NODE2/cordavel.lock"));
  // The next call on the node gets it.
  EXPECT_EQ(RunDoor(options), 0);
}

// Several values would turn into a valid node if cut to a smaller integer: 65537 and -65535 become
// 1 in 16 bits, and 4294967297 becomes 1 in 32 bits. The check that NODE1 does not exist catches
// such a wrap.
TEST_F(DoorTest, ADropFileNodeOutsideOneTo65535EndsTheStartUnlessTheNodeIsGiven) {
  std::filesystem::remove(shop.Path() + "/drop/DOOR.SYS");
  for (const char* node : {"0", "65536", "65537", "-65535", "4294967297", "abc"}) {
    SCOPED_TRACE(node);
    testing::FakePlatform fresh;
    shop.Write("drop/DOOR32.SYS", TextLines({"0", "0", "38400", "BBS", "1", "JOHN SMITH", "JS",
                                             "10", "45", "1", node}));
    // Needed on each pass, as the second half of the previous one left the node at 4.
    options.Node = 0;
    EXPECT_EQ(RunDoor(options), StartRefused);
    EXPECT_EQ(fresh.ScreenLine(3),
              "DOOR32.SYS line 11 names no node from 1 to 65535: give the node with --node");
    EXPECT_FALSE(shop.Exists("NODE1"));
    options.Node = 4;
    fresh.Script({{"Hit any key to continue.", " "}, {"missing file: ", "q"}});
    EXPECT_EQ(RunDoor(options), 0);
  }
}

TEST_F(DoorTest, EndsWithTheReasonOfAMissingDropFileOrDirectory) {
  struct Case {
    const char* name;
    const char* dropPath;
    bool removeDoorSys;
    const char* console;
  } cases[] = {
      {"no DOOR.SYS", "drop", true, "Dorinfo1.def file not found"},
      {"no drop directory", "nowhere", false, "Directory read\\change error"},
      {"a drive letter", "C:\\BBS\\", false, "Directory read\\change error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform fresh;
    shop.Write("door.cfg", TextLines(ConfigLines(c.dropPath)));
    // The file stays removed for the later cases, which do not need it: their directories cannot
    // be entered, so the start ends before a drop file is looked for.
    if (c.removeDoorSys) std::filesystem::remove(shop.Path() + "/drop/DOOR.SYS");
    // These endings return 0, unlike a configuration error, which returns its error number, and
    // they leave no log.
    EXPECT_EQ(RunDoor(options), 0);
    std::vector<std::string> lines;
    for (int n = 1; n <= 4; ++n) lines.push_back(fresh.ScreenLine(n));
    // The call is still local, so the caller's line shows on the local screen only.
    EXPECT_EQ(lines, (std::vector<std::string>{"Reading Config File", "Reading Door.sys", c.console,
                                               "Fatal Error-report error to sysop"}));
    EXPECT_EQ(fresh.line.Sent, "");
    EXPECT_TRUE(fresh.line.InitialisedPorts.empty());
    EXPECT_FALSE(shop.Exists("CORDAVEL.LOG"));
  }
}

TEST_F(DoorTest, AConfigurationErrorIsReportedAndLoggedWithItsNumber) {
  struct Case {
    const char* name;
    std::string config;  // empty: no configuration file
    int want;
    const char* errorText;
  } cases[] = {
      {"missing file", "", 2, "DOS ERROR      :File not found"},
      {"a percent sign after the tax rate",
       TextLines({"text", "drop", "6%", "TX", "YES", "WEIGHT", "100", "PASSWORD"}), 106,
       "I/O ERROR      :Bad numeric format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log outlives a run, so it is deleted per case to make the count of reports start from
    // nothing.
    std::filesystem::remove(shop.Path() + "/CORDAVEL.LOG");
    std::filesystem::remove(shop.Path() + "/door.cfg");
    if (!c.config.empty()) shop.Write("door.cfg", c.config);
    // The second run shows that reports are appended: after it the log must hold the same seven
    // lines twice.
    for (int run = 1; run <= 2; ++run) {
      testing::FakePlatform fresh;
      fresh.clock.Set(2026, 3, 15, 14, 5, 9);
      EXPECT_EQ(RunDoor(options), c.want);
      std::vector<std::string> screen;
      for (int n = 1; n <= 8; ++n) screen.push_back(fresh.ScreenLine(n));
      EXPECT_EQ(screen[0], "Reading Config File");
      EXPECT_EQ(screen[1], "Date : 03-15-26 At 14:05:09");
      EXPECT_EQ(screen[2], "Run-time error occurred");
      EXPECT_EQ(screen[3], "Exitcode = " + std::to_string(c.want));
      EXPECT_EQ(screen[4], c.errorText);
      EXPECT_EQ(screen[5], "Address of error:");
      EXPECT_TRUE(screen[6].starts_with("  Segment: ")) << screen[6];
      EXPECT_TRUE(screen[7].starts_with("  Offset:  ")) << screen[7];
      EXPECT_EQ(fresh.line.Sent, "");
      std::string log = shop.Read("CORDAVEL.LOG");
      std::string oneReport;
      for (int n = 1; n <= 7; ++n) oneReport += screen[static_cast<size_t>(n)] + "\r\n";
      std::string want;
      for (int k = 0; k < run; ++k) want += oneReport;
      EXPECT_EQ(log, want) << "run " << run;
    }
  }
}

// Exceptions of the C++ library are mapped to run-time error numbers: length and index errors to
// 201, exhausted memory to 203, and the others here, even a thrown int, to 217. As 217 has no text
// of its own, the report prints the number instead.
TEST_F(DoorTest, AForeignExceptionInsideTheCallIsReportedAndLoggedAsARunTimeError) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    int want;
    const char* errorText;
  } cases[] = {
      {"a string grown past its maximum", [] { throw std::length_error("basic_string"); }, 201,
       "FATAL ERROR    :Range check"},
      {"an index out of range", [] { throw std::out_of_range("vector"); }, 201,
       "FATAL ERROR    :Range check"},
      {"exhausted memory", [] { throw std::bad_alloc(); }, 203,
       "FATAL ERROR    :Heap overflow (Not enough memory to run)"},
      {"any other standard exception", [] { throw std::runtime_error("odd"); }, 217,
       "FATAL ERROR    :217"},
      {"something that is no standard exception", [] { throw 42; }, 217, "FATAL ERROR    :217"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(shop.Path() + "/CORDAVEL.LOG");
    testing::FakePlatform fresh;
    fresh.clock.Set(2026, 3, 15, 14, 5, 9);
    // The caller passes the title screen; the next wait, at the menu, fails.
    fresh.Script({{"Hit any key to continue.", " "}});
    bool menuShown = false;
    fresh.OnIdle = [&](testing::FakePlatform& f) {
      // Does nothing until the script is used up, so the fault strikes at the menu and not at the
      // title screen.
      if (f.nextStep < f.steps.size()) return;
      // Recorded before the throw, since nothing after c.fault() runs.
      menuShown = f.line.Sent.find("missing file: ") != std::string::npos;
      c.fault();
    };
    EXPECT_EQ(RunDoor(options), c.want);
    EXPECT_TRUE(menuShown);
    std::string screen = fresh.ScreenText();
    size_t at = screen.find("Date : 03-15-26 At 14:05:09\n");
    // Must stop here if the report is absent, because substr would throw for a position of npos.
    ASSERT_NE(at, std::string::npos) << screen;
    std::string want = "Date : 03-15-26 At 14:05:09\r\nRun-time error occurred\r\nExitcode = " +
                       std::to_string(c.want) + "\r\n" + c.errorText +
                       "\r\nAddress of error:\r\n  Segment: 0000\r\n  Offset:  0000\r\n";
    EXPECT_EQ(shop.Read("CORDAVEL.LOG"), want);
    std::string console = want;
    // The log ends its lines with CR LF and ScreenText with LF alone, so the carriage returns are
    // dropped before the two are compared.
    for (size_t cr; (cr = console.find('\r')) != std::string::npos;) console.erase(cr, 1);
    EXPECT_EQ(screen.substr(at, console.size()), console);
  }
}

// The endings travel as exceptions, so a handler for std::exception on the way would swallow them
// if they derived from it. The assertions reject that base class at compile time; the calls below
// confirm it with a real handler.
TEST(Endings, PassEveryHandlerOfTheStandardLibrarysExceptions) {
  static_assert(!std::is_base_of_v<std::exception, ExitReason>);
  static_assert(!std::is_base_of_v<std::exception, ChatEnded>);
  static_assert(!std::is_base_of_v<std::exception, platform::RunTimeError>);
  // A handler for std::exception between the ending and the door's outermost level lets it by.
  auto through = [](const std::function<void()>& end) {
    try {
      end();
    } catch (const std::exception&) {
      ADD_FAILURE() << "an ending was caught as a standard exception";
    }
  };
  EXPECT_THROW(through([] { EndProgram(1); }), ExitReason);
  EXPECT_THROW(through([] { throw ChatEnded(); }), ChatEnded);
  EXPECT_THROW(through([] { platform::RaiseRunTimeError(2); }), platform::RunTimeError);
}

TEST_F(DoorTest, AShortConfigurationAndAnEmptyPasswordAreNotedOnTheConsoleOnce) {
  struct Case {
    std::vector<std::string> config;
    std::vector<std::string> notes;  // the console lines between the two start-up notes
  } cases[] = {
      {ConfigLines("drop"), {}},
      {{"text", "drop", "0.06", "TX"},
       {"Config File has 4 of 8 lines: lines 5-8 missing, read as empty or 0",
        "No sysop password in the Config File: the orders are never offered"}},
      {{"text", "drop", "0.06", "TX", "NO", "", "100", ""},
       {"No sysop password in the Config File: the orders are never offered"}},
  };
  for (const Case& c : cases) {
    testing::FakePlatform fresh;
    shop.Write("door.cfg", TextLines(c.config));
    StartDoor(options);
    std::vector<std::string> want = {"Reading Config File"};
    want.insert(want.end(), c.notes.begin(), c.notes.end());
    want.push_back("Reading Door.sys");
    want.push_back("Fossil Detected");
    std::vector<std::string> lines;
    for (int n = 1; n <= 23 && !fresh.ScreenLine(n).empty(); ++n) {
      lines.push_back(fresh.ScreenLine(n));
    }
    // Comparing the whole list also catches a note that is printed twice or out of order.
    EXPECT_EQ(lines, want);
  }
}

TEST_F(DoorTest, AltXOnTheLocalKeyboardPuntsTheCaller) {
  StartDoor(options);
  fake.keyboard.Press(platform::scan::AltX);
  try {
    // The punt leaves GetKey as an ExitReason with reason 0, so returning a key at all is a
    // failure.
    GetKey();
    ADD_FAILURE() << "GetKey returned";
  } catch (const ExitReason& reason) {
    EXPECT_EQ(reason.Reason, 0);
  }
  EXPECT_FALSE(TerminalState.StatusLineOn);
}

TEST_F(DoorTest, AltXTypedByTheCallerIsNoHotKey) {
  StartDoor(options);
  // The same zero and scan code arrive from the line as two ordinary keys, one per GetKey call.
  // Only the local keyboard can punt.
  fake.line.Incoming = {0, platform::scan::AltX};
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), platform::scan::AltX);
  EXPECT_TRUE(TerminalState.StatusLineOn);
}

// Runs without the fixture, so the state that PuntUser depends on is set by hand for each case.
TEST(PuntUser, ClearsBothScreensAndEndsTheCall) {
  struct Case {
    uint8_t graphics;
    const char* sent;
  } cases[] = {
      {1, "\x1b[H\x1b[2J\x1b[0;1;37;40m\x1b[H\x1b[2J"},
      {0, "\x0c\x0c"},
  };
  for (const Case& c : cases) {
    testing::FakePlatform fake;
    TerminalState.LocalMode = false;
    TerminalState.Graphics = c.graphics;
    TerminalState.StatusLineOn = true;
    TerminalState.CurrentFore = 7;
    fake.video.ConsoleWrite("some text\r\n");
    // Puts a mark in the status area, which must be gone after the ANSI clear.
    fake.video.At(1, 24).Char = 'S';
    try {
      PuntUser();
      ADD_FAILURE() << "PuntUser returned";
    } catch (const ExitReason& reason) {
      EXPECT_EQ(reason.Reason, 0);
    }
    EXPECT_FALSE(TerminalState.StatusLineOn);
    EXPECT_EQ(fake.line.Sent, c.sent) << static_cast<int>(c.graphics);
    // The clear sequence of an ANSI caller clears the whole local screen, status area included.
    if (c.graphics == 1) {
      // ScreenText ends each row with a line feed, so 25 of them and nothing else mean 25 blank
      // rows.
      EXPECT_EQ(fake.ScreenText(), std::string(25, '\n'));
    }
  }
}

}  // namespace
}  // namespace cordavel
