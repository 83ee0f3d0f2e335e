/*
 * Drives key reading, output and the session checks against a fake platform whose keyboard, line,
 * clock and waiter are scripted by each test. Fixture tests share the global TerminalState, so the
 * fixture and many loops set it again before acting. A test queues bytes or keys, or hangs an
 * OnIdle hook on the fake's waits to make something happen in the middle of a wait, then calls
 * GetKey, DisplayText or CheckSession. Endings come out as exceptions, which ExitReasonOf turns
 * into numbers: 1 for a lost carrier, 2 for the time limit, 3 for inactivity.
 */
#include "terminal/keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "terminal/ending.h"
#include "terminal/output.h"
#include "terminal/terminal_state.h"

namespace cordavel {
namespace {

using testing::FakePlatform;
namespace scan = platform::scan;

// Kept at file scope so that captureless OnIdle hooks can read it; the fixture's constructor sets
// it back to zero for each test.
int hotKeyRuns = 0;
void CountHotKey() {
  ++hotKeyRuns;
}
// Stands for a hot key that leaves by exception, so GetKey never gets control back from the
// procedure.
void EndChat() {
  throw ChatEnded();
}

// The exit reason that ACTION ends the program with, or -1 when it returns.
template <typename Action>
int ExitReasonOf(Action action) {
  // Anything thrown that is not an ExitReason passes through and fails the test. The -1 cannot be
  // mistaken for an ending, as the reasons expected here run from 0 to 3.
  try {
    action();
  } catch (const ExitReason& e) {
    return e.Reason;
  }
  return -1;
}

int Bells(const std::string& sent) {
  return static_cast<int>(std::count(sent.begin(), sent.end(), '\a'));
}

// A caller on a remote line with plenty of time, the current minute already counted.
struct KeysTest : ::testing::Test {
  // The member fake is constructed before this body runs, so these values stand over whatever its
  // construction leaves in TerminalState. With LastMinute at 600, a check at 10:00:30 takes
  // nothing from TimeLeft.
  KeysTest() {
    hotKeyRuns = 0;
    TerminalState.LocalMode = false;
    TerminalState.TimeLeft = 100;
    TerminalState.LastMinute = 10 * 60;  // the fake clock starts at 10:00:30
  }
  // ENTRY counts from 1 while the arrays count from 0, so 20 fills index 19, and 0 must not be
  // passed. The code is two bytes, a zero and the scan code; the braces build it from single
  // characters, where a C string would end at the zero.
  void InstallHotKey(size_t entry, uint8_t scanCode, KeyProc proc) {
    TerminalState.SysopKeyCodes[entry - 1] = std::string{'\0', static_cast<char>(scanCode)};
    TerminalState.SysopKeyProcs[entry - 1] = proc;
  }
  FakePlatform fake;
};

// Both sources hold a key before the first call. The second call shows that the caller's byte was
// only put off, and that KeyFromLocal is set anew for each key.
TEST_F(KeysTest, LocalKeyWinsOverAWaitingCallerByte) {
  fake.line.Incoming.push_back('R');
  fake.keyboard.Type("L");
  EXPECT_EQ(GetKey(), 'L');
  EXPECT_TRUE(TerminalState.KeyFromLocal);
  EXPECT_EQ(GetKey(), 'R');
  EXPECT_FALSE(TerminalState.KeyFromLocal);
  EXPECT_FALSE(TerminalState.ExtendedKey);
}

// A local keyboard on which the sysop types L only after a few looks at it.
struct SlowKeyboard : testing::FakeKeyboard {
  int Looks = 0;
  bool KeyWaiting() override {
    // The equality holds at the fifth look alone, so L is typed once however often the keyboard is
    // asked afterwards.
    if (++Looks == 5) Type("L");
    return FakeKeyboard::KeyWaiting();
  }
};

// R waits from the start and L comes only at the fifth look. A remote call must therefore return R
// first, while a local one must pass over it until L comes and leave it on the line.
TEST_F(KeysTest, OnlyARemoteCallReadsTheCallersBytes) {
  struct Case {
    bool localMode;
    uint8_t want;
    size_t bytesLeft;
  } cases[] = {{true, 'L', 1}, {false, 'R', 0}};
  for (const auto& c : cases) {
    SlowKeyboard keyboard;
    fake.services.LocalKeyboard = &keyboard;
    TerminalState.LocalMode = c.localMode;
    fake.line.Incoming = {'R'};
    EXPECT_EQ(GetKey(), c.want) << c.localMode;
    EXPECT_EQ(fake.line.Incoming.size(), c.bytesLeft) << c.localMode;
    // The slow keyboard dies at the end of this pass, so the services must stop pointing to it
    // before then.
    fake.services.LocalKeyboard = &fake.keyboard;
  }
}

TEST_F(KeysTest, HotKeyRunsItsProcedureAndTheWaitGoesOn) {
  TerminalState.SysopKeysOn = true;
  InstallHotKey(1, scan::AltC, CountHotKey);
  fake.keyboard.Press(scan::AltC);
  fake.OnIdle = [](FakePlatform& f) {
    // The caller's byte comes only after the procedure has run, so GetKey can return 'a' only by
    // using up Alt-C and going on waiting.
    if (hotKeyRuns == 1) f.line.Incoming.push_back('a');
  };
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(hotKeyRuns, 1);
  EXPECT_FALSE(TerminalState.ExtendedKey);
  EXPECT_GE(fake.waiter.Waits, 1);
}

TEST_F(KeysTest, HotKeyTableIsSearchedThroughAllTwentyEntries) {
  TerminalState.SysopKeysOn = true;
  InstallHotKey(20, scan::AltX, CountHotKey);
  fake.keyboard.Press(scan::AltX);
  fake.keyboard.Type("z");
  EXPECT_EQ(GetKey(), 'z');
  EXPECT_EQ(hotKeyRuns, 1);
}

TEST_F(KeysTest, HotKeyThatEndsTheChatUnwindsOutOfTheWait) {
  TerminalState.SysopKeysOn = true;
  InstallHotKey(1, scan::AltC, EndChat);
  fake.keyboard.Press(scan::AltC);
  EXPECT_THROW(GetKey(), ChatEnded);
  // The exception skips the normal return from GetKey, so the flag has to be cleared on the way
  // out as well.
  EXPECT_FALSE(TerminalState.WaitingForKey);
}

// With hot keys on, the zero and the scan code come as one key with ExtendedKey set, even when the
// table has no match. With them off, the zero is returned by itself and the scan code follows as a
// plain key: F1 gives 0 and then 59, Alt-C gives 0 and then 46, which is '.'.
TEST_F(KeysTest, TwoByteLocalKeys) {
  struct Case {
    const char* name;
    bool sysopKeysOn;
    uint8_t scanCode;
    uint8_t want;
    bool wantExtended;
    uint8_t wantNext;  // what the following GetKey returns (0: nothing is left behind)
  } cases[] = {
      {"F1 not in the table", true, scan::F1, 59, true, 0},
      {"an arrow not in the table", true, scan::Up, scan::Up, true, 0},
      {"F1 without hot keys", false, scan::F1, 0, false, 59},
      {"Alt-C without hot keys", false, scan::AltC, 0, false, '.'},
  };
  for (const auto& c : cases) {
    hotKeyRuns = 0;
    TerminalState.SysopKeysOn = c.sysopKeysOn;
    InstallHotKey(1, scan::AltC, CountHotKey);
    fake.keyboard.Keys.clear();
    fake.keyboard.Press(c.scanCode);
    EXPECT_EQ(GetKey(), c.want) << c.name;
    EXPECT_EQ(TerminalState.ExtendedKey, c.wantExtended) << c.name;
    EXPECT_TRUE(TerminalState.KeyFromLocal) << c.name;
    // A second GetKey with nothing queued would go into the idle wait, so it is made only where a
    // byte should be left.
    if (c.wantNext != 0) {
      EXPECT_EQ(GetKey(), c.wantNext) << c.name;
      EXPECT_FALSE(TerminalState.ExtendedKey) << c.name;
    }
    EXPECT_TRUE(fake.keyboard.Keys.empty()) << c.name;
    EXPECT_EQ(hotKeyRuns, 0) << c.name;
  }
}

TEST_F(KeysTest, CallerBytesNeverRunAHotKey) {
  TerminalState.SysopKeysOn = true;
  InstallHotKey(1, scan::AltC, CountHotKey);
  // Zero and '.' are the same pair that a local Alt-C gives, and that key is in the table. From
  // the line they must stay two separate keys.
  fake.line.Incoming = {0, '.', 0, '-'};
  std::vector<uint8_t> got;
  for (int i = 0; i < 4; ++i) {
    got.push_back(GetKey());
    EXPECT_FALSE(TerminalState.ExtendedKey);
    EXPECT_FALSE(TerminalState.KeyFromLocal);
  }
  EXPECT_EQ(got, (std::vector<uint8_t>{0, '.', 0, '-'}));
  EXPECT_EQ(hotKeyRuns, 0);
}

TEST_F(KeysTest, CallersEscapeSequencesArriveAsNoKeyAndALoneEscapeStays27) {
  // Each case arrives all at once, as a terminal sends a cursor or function key; a zero ends it.
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"Up arrow", "\x1b[Ax", "x"},
      {"Down arrow and F1 (SS3)", "\x1b[B\x1bOPy", "y"},
      {"F5 with parameters", "\x1b[15~\x1b[1;5Az", "z"},
      {"a lone ESC", "\x1b", "\x1b"},
      {"ESC and a plain letter", "\x1bq", "\x1bq"},
      {"a sequence cut short by a control", "\x1b[1\r", "\r"},
      {"SS3 cut short by a control", "\x1bO\r", "\r"},
      {"two ESCs", "\x1b\x1b[A", "\x1b"},
  };
  for (const Case& c : cases) {
    fake.line.Incoming.assign(c.bytes.begin(), c.bytes.end());
    // GetKey hands a plain zero byte through, which ends the loop below before it could wait on an
    // empty line.
    fake.line.Incoming.push_back(0);
    std::string got;
    for (uint8_t key; (key = GetKey()) != 0;) got.push_back(static_cast<char>(key));
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_TRUE(fake.line.Incoming.empty()) << c.name;
  }
}

void EndCall() {
  EndProgram(0);
}

TEST_F(KeysTest, ACallerWhoStopsReadingStillMeetsEveryWatchdog) {
  // The line's transmit buffer is full and stays full: the door waits for room with the
  // watchdogs running, and each of them ends the call.
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    int wantReason;
  } cases[] = {
      {"time limit", [](FakePlatform&) { TerminalState.TimeLeft = 3; }, 2},
      {"inactivity", [](FakePlatform&) {}, 3},
      {"hang-up",
       [](FakePlatform& f) { f.OnIdle = [](FakePlatform& g) { g.line.Carrier = false; }; }, 1},
      {"Alt-X",
       [](FakePlatform& f) {
         TerminalState.SysopKeysOn = true;
         // Index 1 is the table's second entry, filled directly because this captureless lambda
         // cannot call the fixture's InstallHotKey.
         TerminalState.SysopKeyCodes[1] = std::string{'\0', static_cast<char>(scan::AltX)};
         TerminalState.SysopKeyProcs[1] = EndCall;
         f.OnIdle = [](FakePlatform& g) {
           // By the second wait DisplayText is already held up for room, so the key has to be
           // noticed from inside that wait.
           if (g.waiter.Waits == 2) g.keyboard.Press(scan::AltX);
         };
       },
       0},
  };
  for (const Case& c : cases) {
    FakePlatform fresh;
    TerminalState.LocalMode = false;
    TerminalState.TimeLeft = 100;
    TerminalState.LastMinute = 10 * 60;
    // Runs after the state is set again, or the time limit case would lose its TimeLeft of 3. That
    // value has to run out before the inactivity count does, giving reason 2 and not 3.
    c.arrange(fresh);
    // Nothing gives the room back in these cases, so DisplayText can leave its wait only by an
    // ending.
    fresh.line.SetRoom(false);
    EXPECT_EQ(ExitReasonOf([] { DisplayText(LightGrey, "a long screen"); }), c.wantReason)
        << c.name;
    EXPECT_FALSE(TerminalState.WaitingForRoom) << c.name;
  }
}

TEST_F(KeysTest, LocalKeysTypedWhileOutputWaitsComeToGetKeyInOrder) {
  TerminalState.SysopKeysOn = true;
  InstallHotKey(1, scan::AltC, CountHotKey);
  fake.line.SetRoom(false);
  fake.OnIdle = [](FakePlatform& f) {
    // The first wait brings the keys and the second frees the line, so all of them are typed while
    // DisplayText is still waiting.
    if (f.waiter.Waits == 2) f.line.SetRoom(true);  // the caller reads again
    if (f.waiter.Waits != 1) return;
    f.keyboard.Type("ab");
    f.keyboard.Press(scan::AltC);
    f.keyboard.Press(scan::F1);
    f.keyboard.Type("c");
  };
  DisplayText(LightGrey, "x");
  EXPECT_EQ(hotKeyRuns, 1) << "the hot key ran while the output waited";
  std::vector<int> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(GetKey());
  // Alt-C was used up by its procedure during the output. F1 was kept with the others and comes
  // out as the single value 59, its zero folded into ExtendedKey.
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b', scan::F1, 'c'}));
}

// No hook ever frees the line here, so DisplayText must give up on room at once when Ending is
// set.
TEST_F(KeysTest, TheExitChainDoesNotWaitForACallerWhoDoesNotRead) {
  fake.line.SetRoom(false);
  TerminalState.Ending = true;
  DisplayText(LightGrey, "Time Expired returning you to the bbs");
  EXPECT_EQ(fake.waiter.Waits, 0);
}

TEST_F(KeysTest, AnIdleWaitBlocksOncePerPassInsteadOfSpinning) {
  fake.OnIdle = [](FakePlatform& f) {
    if (f.waiter.Waits == 3) f.line.Incoming.push_back('k');
  };
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(fake.waiter.Waits, 3);
}

// LastMinute holds the minute of the day, and its starting 0 is also midnight's value. At 10:00
// the clock reads 600, which differs, so 5 becomes 4; at 0:00 it reads 0 and nothing is taken. The
// second check shows that a minute is not counted twice.
TEST_F(KeysTest, FirstSessionCheckCountsAMinuteUnlessTheClockReadsMidnight) {
  struct Case {
    int hour, minute;
    int16_t want;
  } cases[] = {{10, 0, 4}, {0, 0, 5}, {0, 1, 4}, {23, 59, 4}};
  for (const auto& c : cases) {
    TerminalState.TimeLeft = 5;
    TerminalState.LastMinute = 0;
    fake.clock.Set(2026, 12, 22, c.hour, c.minute, 10);
    CheckSession();
    CheckSession();
    EXPECT_EQ(TerminalState.TimeLeft, c.want) << c.hour << ":" << c.minute;
  }
}

TEST_F(KeysTest, TimeLeftOfOneEndsTheCallAtTheFirstCheck) {
  TerminalState.TimeLeft = 1;
  TerminalState.LastMinute = 0;
  EXPECT_EQ(ExitReasonOf([] { CheckSession(); }), 2);
  EXPECT_EQ(TerminalState.TimeLeft, 0);

  TerminalState.TimeLeft = 1;
  TerminalState.LastMinute = 0;
  // At midnight the clock's minute equals LastMinute, so the last minute is not taken and the
  // check returns.
  fake.clock.Set(2026, 12, 22, 0, 0, 40);
  EXPECT_EQ(ExitReasonOf([] { CheckSession(); }), -1);
}

// What counts is that the minute differs, not how far it moved. From 10:00 to 10:07 costs one
// minute, 50 to 49, and so does 1439 to 0 across midnight, where a test for a greater value would
// miss the change.
TEST_F(KeysTest, ClockChangesCountOneMinuteEach) {
  struct Case {
    const char* name;
    int hour, minute;
    long long advanceMs;
  } cases[] = {
      {"midnight", 23, 59, 60'000},
      {"a long busy stretch", 10, 0, 7 * 60'000},
      {"less than a minute across a minute change", 10, 0, 31'000},
  };
  for (const auto& c : cases) {
    fake.clock.Set(2026, 12, 22, c.hour, c.minute, 30);
    TerminalState.LastMinute = static_cast<int16_t>(c.hour * 60 + c.minute);
    TerminalState.TimeLeft = 50;
    CheckSession();
    fake.clock.AdvanceMs(c.advanceMs);
    CheckSession();
    CheckSession();
    EXPECT_EQ(TerminalState.TimeLeft, 49) << c.name;
  }
}

TEST_F(KeysTest, MinuteTickRepaintsTheStatusArea) {
  TerminalState.StatusLineOn = true;
  // Marks the whole row, so that a repaint which stops short of column 80 shows in the checks
  // below.
  for (int col = 1; col <= 80; ++col) fake.video.At(col, 25) = platform::Cell{'#', 0x1E};
  fake.clock.AdvanceMs(60'000);
  CheckSession();
  EXPECT_EQ(fake.ScreenLine(25), "");
  EXPECT_EQ(fake.video.At(80, 25).Attr, 0x70);
}

TEST_F(KeysTest, InactivityRingsOnceAMinuteBeforeTheEndAndThreeTimesAtIt) {
  struct Step {
    int inactivityLeft;
    int bells;
  };
  std::vector<Step> trace;
  fake.OnIdle = [&trace](FakePlatform& f) {
    trace.push_back({TerminalState.InactivityLeft, Bells(f.line.Sent)});
  };
  EXPECT_EQ(ExitReasonOf([] { GetKey(); }), 3);
  std::vector<std::pair<int, int>> got;
  for (const auto& s : trace) got.push_back({s.inactivityLeft, s.bells});
  // Each pair is the count and the bells sent so far, taken at each idle wait. The first bell
  // comes as the count reaches 1; the other three come at the end, after the last wait, which
  // makes four.
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 1}}));
  EXPECT_EQ(fake.line.Sent, "\a\a\a\a");
  EXPECT_EQ(fake.waiter.PausedMs, 1000);
  EXPECT_EQ(fake.video.PendingBells, 0);  // the sysop's console hears nothing
  EXPECT_FALSE(TerminalState.WaitingForKey);
}

TEST_F(KeysTest, InactivityEndsAKeyWaitAtTheFifthMinuteChange) {
  struct Case {
    int second;  // the wait starts at 10:00 and this many seconds
  } cases[] = {{0}, {30}, {59}};
  for (const auto& c : cases) {
    fake.clock.Set(2026, 12, 22, 10, 0, c.second);
    TerminalState.LastMinute = 10 * 60;
    fake.line.Sent.clear();
    long long start = fake.clock.Ms();
    long long pausedBefore = fake.waiter.PausedMs;
    EXPECT_EQ(ExitReasonOf([] { GetKey(); }), 3) << c.second;
    // From 10:00:30 it is 30 s to the first minute change, four more minutes to 10:05 and the 1000
    // ms pause: 271,000 ms in all. A start at second 59 gives 242,000.
    EXPECT_EQ(fake.clock.Ms() - start, (60 - c.second) * 1000 + 4 * 60'000 + 1000) << c.second;
    EXPECT_EQ(fake.waiter.PausedMs - pausedBefore, 1000);
  }
}

TEST_F(KeysTest, AKeyRestartsTheInactivityCount) {
  fake.OnIdle = [](FakePlatform& f) {
    if (f.waiter.Waits == 4) f.line.Incoming.push_back('k');
  };
  EXPECT_EQ(GetKey(), 'k');
  // The count is still 2 when the key is returned; it is the next GetKey that starts again from 5,
  // as its five waits show.
  EXPECT_EQ(TerminalState.InactivityLeft, 2);
  int wait = fake.waiter.Waits;
  EXPECT_EQ(ExitReasonOf([] { GetKey(); }), 3);
  EXPECT_EQ(fake.waiter.Waits - wait, 5);
  EXPECT_EQ(fake.line.Sent, "\a\a\a\a");
}

TEST_F(KeysTest, TimeRunningOutDuringAKeyWaitEndsTheCallWithReason2) {
  TerminalState.TimeLeft = 3;
  EXPECT_EQ(ExitReasonOf([] { GetKey(); }), 2);
  EXPECT_EQ(fake.waiter.Waits, 3);
  // Time runs out at the third minute change, before the inactivity count gets down to its warning
  // bell.
  EXPECT_EQ(fake.line.Sent, "");
}

// The carrier has to be checked before a byte goes out, for erasing as well as for text.
TEST_F(KeysTest, CarrierLossEndsARemoteCallWithReason1AndSendsNothing) {
  fake.line.Carrier = false;
  EXPECT_EQ(ExitReasonOf([] { DisplayLine(Yellow, "hello"); }), 1);
  EXPECT_EQ(ExitReasonOf([] { EraseBack(' '); }), 1);
  EXPECT_EQ(fake.line.Sent, "");
}

TEST_F(KeysTest, CarrierLossDuringAKeyWaitEndsTheCall) {
  fake.OnIdle = [](FakePlatform& f) {
    if (f.waiter.Waits == 2) f.line.Carrier = false;
  };
  EXPECT_EQ(ExitReasonOf([] { GetKey(); }), 1);
  EXPECT_FALSE(TerminalState.WaitingForKey);
  EXPECT_EQ(fake.line.Sent, "");
}

TEST_F(KeysTest, LocalModeIgnoresADroppedCarrier) {
  TerminalState.LocalMode = true;
  fake.line.Carrier = false;
  EXPECT_EQ(ExitReasonOf([] { CheckSession(); }), -1);
  fake.keyboard.Type("q");
  EXPECT_EQ(GetKey(), 'q');
}

// The hang-up by a POSIX signal (Windows's console events come from outside the process).
#ifndef _WIN32
TEST(HangupSignalDeathTest, EndsTheCallAsALostCarrierInBothModes) {
  for (bool localMode : {false, true}) {
    // The statement runs in a child process, so neither the handlers nor the raised signal reach
    // the test program itself.
    EXPECT_EXIT(
        {
          FakePlatform fake;
          TerminalState.LocalMode = localMode;
          TerminalState.TimeLeft = 100;
          TerminalState.LastMinute = 10 * 60;
          platform::InstallSignalHandlers();
          CheckSession();  // no signal yet: the call goes on
          std::raise(localMode ? SIGHUP : SIGTERM);
          try {
            // The signal must count in local mode too, where a dropped carrier is ignored. Exit
            // code 42 means reason 1, 43 another reason, and 44 that the check returned.
            CheckSession();
          } catch (const ExitReason& e) {
            _exit(e.Reason == 1 ? 42 : 43);
          }
          _exit(44);
        },
        ::testing::ExitedWithCode(42), "")
        << (localMode ? "local" : "remote");
  }
}
#endif  // _WIN32

}  // namespace
}  // namespace cordavel
