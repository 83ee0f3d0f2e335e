/*
 * Checks how ToolkitStartup fills the global TerminalState and how ToolkitExit runs the exit hook.
 * A FakePlatform stands in for the environment and the line, and has to exist before either call.
 * TerminalState and the hook counter are shared by the tests, so each test sets the parts it
 * relies on.
 */
#include "terminal/toolkit.h"

#include <gtest/gtest.h>

#include <string>

#include "fake/fake_platform.h"
#include "terminal/terminal_state.h"

namespace cordavel {
namespace {

using testing::FakePlatform;

// Counts the calls of CountExitHook. It is global because the hook is called without arguments; a
// test sets it to 0 before counting.
int exitHookRuns = 0;
void CountExitHook() {
  ++exitHookRuns;
}

TEST(ToolkitStartup, OutBuffTurnsBufferingOnOnlyForOnInAnyCase) {
  struct Case {
    const char* value;  // nullptr: the variable is not set
    bool want;
  } cases[] = {
      {"ON", true},   {"on", true},   {"oN", true},   {nullptr, false}, {"", false},
      {" ON", false}, {"ON ", false}, {"OFF", false}, {"ONX", false},   {"1", false},
  };
  for (const auto& c : cases) {
    // A new platform for each case keeps OUTBUFF from one case out of the next, which the unset
    // case depends on.
    FakePlatform fake;
    if (c.value) fake.env.Values["OUTBUFF"] = c.value;
    ToolkitStartup();
    EXPECT_EQ(TerminalState.OutputBuffered, c.want) << (c.value ? c.value : "(unset)");
  }
}

TEST(ToolkitStartup, GivesEveryFieldItsDefault) {
  FakePlatform fake;
  // Each field first gets a value other than its default, so a field that startup forgets fails
  // its check below instead of passing by luck.
  TerminalState.LocalMode = false;
  TerminalState.ComPort = 3;
  TerminalState.FossilActive = true;
  TerminalState.OutputBuffered = true;
  TerminalState.Graphics = 1;
  TerminalState.StatusLineOn = true;
  TerminalState.StatusText2 = "help";
  TerminalState.NodeChar = '7';
  TerminalState.CurrentBack = 4;
  TerminalState.CurrentFore = 2;
  TerminalState.CurrentBlink = 1;
  TerminalState.TimeLeft = 99;
  TerminalState.InactivityLimit = 9;
  TerminalState.InactivityLeft = 1;
  TerminalState.WaitingForKey = true;
  TerminalState.LastMinute = 700;
  TerminalState.ScreenLines = 50;
  TerminalState.ExtendedKey = true;
  TerminalState.KeyFromLocal = true;
  TerminalState.SysopKeysOn = true;
  // The braces build a two-character string; a plain literal would end at the NUL.
  TerminalState.SysopKeyCodes[4] = std::string{'\0', 'x'};
  TerminalState.SysopKeyProcs[4] = CountExitHook;
  TerminalState.ExitHook = CountExitHook;

  ToolkitStartup();

  const TerminalStateRecord& t = TerminalState;
  EXPECT_TRUE(t.LocalMode);
  EXPECT_EQ(t.ComPort, 0);
  EXPECT_FALSE(t.FossilActive);
  EXPECT_FALSE(t.OutputBuffered);
  EXPECT_EQ(t.Graphics, 0);
  EXPECT_FALSE(t.StatusLineOn);
  EXPECT_EQ(t.StatusText2, "");
  EXPECT_EQ(t.NodeChar, '1');
  EXPECT_EQ(t.CurrentBack, 0);
  EXPECT_EQ(t.CurrentFore, 15);
  EXPECT_EQ(t.CurrentBlink, 0);
  EXPECT_EQ(t.TimeLeft, 5);
  EXPECT_EQ(t.InactivityLimit, 5);
  EXPECT_EQ(t.InactivityLeft, 5);
  EXPECT_FALSE(t.WaitingForKey);
  EXPECT_EQ(t.LastMinute, 0);
  EXPECT_EQ(t.ScreenLines, 24);
  EXPECT_FALSE(t.ExtendedKey);
  EXPECT_FALSE(t.KeyFromLocal);
  EXPECT_FALSE(t.SysopKeysOn);
  // Only slot 4 was filled above, but the whole table must come back empty.
  for (size_t i = 0; i < t.SysopKeyCodes.size(); ++i) {
    EXPECT_EQ(t.SysopKeyCodes[i], "") << i;
    EXPECT_EQ(t.SysopKeyProcs[i], nullptr) << i;
  }

  // The exit hook is a procedure that does nothing.
  ASSERT_NE(t.ExitHook, nullptr);
  EXPECT_NE(t.ExitHook, CountExitHook);
  exitHookRuns = 0;
  // Calling it shows that the default can be run without a null check and that it does not reach
  // the counter.
  t.ExitHook();
  EXPECT_EQ(exitHookRuns, 0);
}

TEST(ToolkitExit, RunsTheExitHookOnceAndFlushesWhatItSent) {
  FakePlatform fake;
  ToolkitStartup();
  TerminalState.ExitHook = CountExitHook;
  exitHookRuns = 0;
  // Flushes made before the exit are left out by comparing with this count.
  int flushes = fake.line.Flushes;
  ToolkitExit();
  EXPECT_EQ(exitHookRuns, 1);
  EXPECT_GT(fake.line.Flushes, flushes);
  // A second exit must not run the hook again.
  ToolkitExit();
  EXPECT_EQ(exitHookRuns, 1);
}

TEST(ToolkitExit, WithoutAHookDoesNothingHarmful) {
  FakePlatform fake;
  TerminalState.ExitHook = nullptr;
  ToolkitExit();
  EXPECT_EQ(fake.line.Sent, "");
}

}  // namespace
}  // namespace cordavel
