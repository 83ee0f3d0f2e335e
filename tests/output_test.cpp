/*
 * Checks what the text, colour, clear and single-byte output functions send to the caller's line
 * and draw on the local console. A test picks the mode with Remote or Local, calls an output
 * function and compares the bytes collected in the line's Sent and the cells and cursor of
 * fake.video. The settings live in the global TerminalState, so the fixture and the tests set the
 * fields they depend on beforehand. Derived line classes make the line slow, drop its carrier or
 * take away its speed, to test the waiting and the end of a call.
 */
#include "terminal/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "fake/fake_platform.h"
#include "terminal/ending.h"
#include "terminal/screen_blocks.h"
#include "terminal/serial_driver.h"
#include "terminal/terminal_state.h"
#include "terminal/transmit.h"

namespace cordavel {
namespace {

using testing::FakePlatform;

const std::string Esc = "\x1b";

// A fresh platform with a caller who has plenty of time and a clock whose minute was already
// counted, so that no minute tick gets in the way.
struct OutputTest : ::testing::Test {
  OutputTest() {
    TerminalState.TimeLeft = 100;
    TerminalState.LastMinute = 10 * 60;  // the fake clock starts at 10:00:30
  }
  void Remote(uint8_t graphics) {
    TerminalState.LocalMode = false;
    TerminalState.Graphics = graphics;
  }
  void Local(uint8_t graphics) {
    TerminalState.LocalMode = true;
    TerminalState.Graphics = graphics;
  }
  FakePlatform fake;
};

// A line whose output buffer reports itself full for the first BUSY status calls.
struct SlowLine : testing::FakeLine {
  int Busy = 0;
  uint16_t Status() override {
    // The base call comes first, so each status call is still counted, and only the output-empty
    // bit is changed afterwards.
    uint16_t status = FakeLine::Status();
    if (Busy > 0) {
      --Busy;
      status &= static_cast<uint16_t>(~platform::StatusOutputEmpty);
    }
    return status;
  }
};

// A line that drops its carrier once LIMIT bytes have been transmitted.
struct DroppingLine : testing::FakeLine {
  size_t Limit = 0;
  void Transmit(uint8_t byte) override {
    FakeLine::Transmit(byte);
    // The byte that reaches the limit is still recorded; with Limit 2 the carrier goes right after
    // the second byte.
    if (Sent.size() >= Limit) Carrier = false;
  }
};

TEST_F(OutputTest, SetColorBuildsTheSelectGraphicRenditionSequence) {
  // The first two numbers carry brightness and blink, the other two the text and background
  // colours. Red and blue swap places between the PC's colour numbers and ANSI's: 14 is 8 + 6, so
  // it is bright and its 6 becomes 3, giving 1 and 33; background 1 becomes 4, giving 44. With
  // blink the pair is 0;5 or 1;5, without it 0;0 or 0;1.
  struct Case {
    uint8_t back, fore, blink;
    std::string want;
  } cases[] = {
      {0, 7, 0, Esc + "[0;0;37;40m"},  {0, 14, 0, Esc + "[0;1;33;40m"},
      {1, 15, 1, Esc + "[1;5;37;44m"}, {0, 3, 1, Esc + "[0;5;36;40m"},
      {0, 8, 0, Esc + "[0;1;30;40m"},  {4, 2, 0, Esc + "[0;0;32;41m"},
      {6, 12, 0, Esc + "[0;1;31;43m"}, {5, 9, 1, Esc + "[1;5;34;45m"},
  };
  Remote(1);
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    SetColor(Color{.Back = c.back, .Fore = c.fore, .Blink = c.blink});
    EXPECT_EQ(fake.line.Sent, c.want) << int(c.back) << "," << int(c.fore) << "," << int(c.blink);
  }
  // SetColor sends a colour without recording it as the current one; DisplayText does record it,
  // as a later test shows.
  EXPECT_EQ(TerminalState.CurrentBack, 0);
  EXPECT_EQ(TerminalState.CurrentFore, 15);
  EXPECT_EQ(TerminalState.CurrentBlink, 0);
}

TEST_F(OutputTest, PlainAsciiCallerGetsNoColourOnEitherSide) {
  Remote(0);
  platform::VideoScreen before = fake.video;
  SetColor(Yellow);
  DisplayText(Color{.Back = 1, .Fore = 12, .Blink = 1}, "");
  EXPECT_EQ(fake.line.Sent, "");
  EXPECT_EQ(fake.video.Cells, before.Cells);
  EXPECT_EQ(fake.video.TextAttr, before.TextAttr);
  EXPECT_EQ(fake.video.CursorColumn, before.CursorColumn);
}

TEST_F(OutputTest, LocalAnsiColourReachesTheConsoleButNotTheDriver) {
  Local(1);
  platform::VideoScreen before = fake.video;
  SetColor(Yellow);
  EXPECT_EQ(fake.line.Sent, "");
  bool consoleChanged = fake.video.Cells != before.Cells || fake.video.TextAttr != before.TextAttr;
  EXPECT_TRUE(consoleChanged);
}

TEST_F(OutputTest, DisplaySendsAColourSequenceOnlyWhenTheColoursChange) {
  Remote(1);
  DisplayLine(Yellow, "Hi");
  EXPECT_EQ(fake.line.Sent, Esc + "[0;1;33;40mHi\r\n");
  fake.line.Sent.clear();
  // Yellow is already current, so only the text goes out; further down, the blink alone counts as
  // a change.
  DisplayText(Yellow, "again");
  EXPECT_EQ(fake.line.Sent, "again");
  fake.line.Sent.clear();
  DisplayText(Blinking(Yellow), "x");
  EXPECT_EQ(fake.line.Sent, Esc + "[1;5;33;40mx");
  EXPECT_EQ(TerminalState.CurrentFore, 14);
  EXPECT_EQ(TerminalState.CurrentBlink, 1);
}

TEST_F(OutputTest, OnlyTheExactModeWordEndsTheLine) {
  struct Case {
    const char* mode;
    std::string want;
  } cases[] = {
      {"CrLf", "ab\r\n"}, {"crlf", "ab"}, {"CRLF", "ab"}, {"NoCrLf", "ab"}, {"", "ab"},
  };
  Remote(0);
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    Display("ab", c.mode, White);
    EXPECT_EQ(fake.line.Sent, c.want) << c.mode;
  }
}

TEST_F(OutputTest, TextWithItsLineEndIsCutTo255Characters) {
  // The limit covers text and line end together: 253 + 2 just fits, 254 leaves room for the CR
  // alone, and from 255 on nothing of the line end remains.
  struct Case {
    size_t length;
    std::string ending;
  } cases[] = {{253, "\r\n"}, {254, "\r"}, {255, ""}, {300, ""}};
  Remote(0);
  for (const auto& c : cases) {
    fake.line.Sent.clear();
    Display(std::string(c.length, 'x'), "CrLf", White);
    std::string want = std::string(std::min<size_t>(c.length, 255), 'x') + c.ending;
    EXPECT_EQ(fake.line.Sent, want) << c.length;
  }
}

TEST_F(OutputTest, BellRingsAtTheCallerInRemoteModeAndOnTheConsoleInLocalMode) {
  Remote(0);
  // The bell is followed by the letter b. It takes no cell on the console, which therefore shows
  // ab.
  DisplayText(White, "a\ab");
  EXPECT_EQ(fake.line.Sent, "a\ab");
  EXPECT_EQ(fake.video.PendingBells, 0);
  EXPECT_EQ(fake.ScreenLine(1), "ab");

  Local(0);
  fake.line.Sent.clear();
  DisplayText(White, "\a");
  EXPECT_EQ(fake.line.Sent, "");
  EXPECT_EQ(fake.video.PendingBells, 1);
}

TEST_F(OutputTest, LocalModeSendsNothingToTheDriver) {
  struct Case {
    const char* name;
    bool statusLine;
    std::function<void()> run;
  } cases[] = {
      {"Display", false, [] { Display("menu", "CrLf", Color{.Back = 1, .Fore = 14, .Blink = 1}); }},
      {"DisplayLine", true, [] { DisplayLine(LightGreen, "line"); }},
      {"NewLine", true, [] { NewLine(); }},
      {"EraseBack", false, [] { EraseBack(' '); }},
      {"ClearScreen", false, [] { ClearScreen(); }},
      {"ClearScreen with status area", true, [] { ClearScreen(); }},
      {"SetColor", false, [] { SetColor(Color{.Back = 1, .Fore = 15, .Blink = 1}); }},
  };
  for (uint8_t graphics : {0, 1}) {
    for (const auto& c : cases) {
      // The state is set again for each case, because the calls before it change it. Sent is not
      // cleared in between, so one stray byte fails this case and those after it.
      Local(graphics);
      TerminalState.StatusLineOn = c.statusLine;
      TerminalState.CurrentFore = 7;
      c.run();
      EXPECT_EQ(fake.line.Sent, "") << c.name << " graphics " << int(graphics);
    }
  }
}

TEST_F(OutputTest, NewLineAndEraseBackReachBothScreens) {
  Remote(0);
  DisplayText(White, "ab");
  EraseBack(' ');
  // Erasing sends a backspace, the fill character and another backspace, so the cursor ends on the
  // blanked cell in column 2.
  EXPECT_EQ(fake.line.Sent, "ab\b \b");
  EXPECT_EQ(fake.ScreenLine(1), "a");
  EXPECT_EQ(fake.video.CursorColumn, 2);
  NewLine();
  EXPECT_EQ(fake.line.Sent, "ab\b \b\r\n");
  EXPECT_EQ(fake.video.CursorColumn, 1);
  EXPECT_EQ(fake.video.CursorLine, 2);
}

TEST_F(OutputTest, NewLineDoesNotCheckTheSession) {
  Remote(0);
  TerminalState.TimeLeft = 1;
  TerminalState.LastMinute = 0;  // the next session check would count a minute and end the call
  // A session check would find the carrier gone as well, so the absence of an exception shows that
  // none was made.
  fake.line.Carrier = false;
  EXPECT_NO_THROW(NewLine());
  EXPECT_EQ(fake.line.Sent, "\r\n");
}

TEST_F(OutputTest, ClearScreenWithoutStatusAreaSendsTheClearInWhite) {
  // Only an ANSI caller whose current colour is not 15 gets a colour sequence first, and
  // FormFeedClear leaves out the cursor home. The current colour ends as 15 even for a plain
  // caller, who was sent no sequence.
  struct Case {
    uint8_t graphics;
    uint8_t currentFore;
    bool formFeedClear;
    std::string want;
  } cases[] = {
      {0, 15, false, "\f"},
      {0, 14, false, "\f"},
      {1, 15, false, Esc + "[H" + Esc + "[2J"},
      {1, 14, false, Esc + "[0;1;37;40m" + Esc + "[H" + Esc + "[2J"},
      {1, 15, true, Esc + "[2J"},
  };
  for (const auto& c : cases) {
    Remote(c.graphics);
    TerminalState.FormFeedClear = c.formFeedClear;
    TerminalState.StatusLineOn = false;
    TerminalState.CurrentFore = c.currentFore;
    fake.line.Sent.clear();
    ClearScreen();
    EXPECT_EQ(fake.line.Sent, c.want) << int(c.graphics) << " " << int(c.currentFore);
    EXPECT_EQ(TerminalState.CurrentFore, 15);
  }
}

TEST_F(OutputTest, ClearScreenWithStatusAreaSendsTheCallersClearAndSparesLines24And25) {
  // An ANSI caller's clear homes the cursor as well, on every ANSI terminal; --clear ff keeps the
  // form feed.
  struct Case {
    uint8_t graphics;
    bool formFeedClear;
    std::string want;
  } cases[] = {
      {0, false, "\f"},
      {1, false, Esc + "[H" + Esc + "[2J"},
      {0, true, "\f"},
      {1, true, "\f"},
  };
  for (const Case& c : cases) {
    uint8_t graphics = c.graphics;
    Remote(graphics);
    TerminalState.FormFeedClear = c.formFeedClear;
    TerminalState.StatusLineOn = true;
    TerminalState.CurrentFore = 14;
    // Fills the screen and sets an attribute and a cursor position that differ from the expected
    // ones, so the blanks in 07h and the cursor at 1,1 can only come from ClearScreen.
    for (auto& cell : fake.video.Cells) cell = platform::Cell{'#', 0x1E};
    fake.video.TextAttr = 0x4F;
    fake.video.SetCursor(33, 12);
    std::vector<platform::Cell> statusArea(fake.video.Cells.begin() + 23 * 80,
                                           fake.video.Cells.end());
    fake.line.Sent.clear();
    ClearScreen();
    EXPECT_EQ(fake.line.Sent, c.want) << int(graphics) << " " << c.formFeedClear;
    for (int line = 1; line <= 23; ++line) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(fake.video.At(col, line), (platform::Cell{' ', 0x07})) << col << "," << line;
      }
    }
    EXPECT_TRUE(
        std::equal(statusArea.begin(), statusArea.end(), fake.video.Cells.begin() + 23 * 80));
    EXPECT_EQ(fake.video.CursorColumn, 1);
    EXPECT_EQ(fake.video.CursorLine, 1);
    EXPECT_EQ(TerminalState.CurrentFore, 14);  // no colour is selected
  }
}

// A line of 80 columns ends its row by itself on the caller's terminal: its line end is not
// sent, whichever way the line goes out. An empty line after it keeps its row: a space and a CR
// bring every kind of terminal to the next row's start first.
TEST_F(OutputTest, ALineOfEightyColumnsGoesOutWithoutItsLineEnd) {
  Remote(1);
  const std::string full(80, '=');
  DisplayLine(White, full);
  NewLine();
  DisplayText(White, "next");
  NewLine();
  // The second line has 81 columns: its plus sign sits on the next row, so its CR LF is sent,
  // while the line of exactly 80 goes out without one.
  SendBytes(full + "\r\n" + full + "+\r\n");
  EXPECT_EQ(fake.line.Sent, full + " \r\r\nnext\r\n" + full + full + "+\r\n");
}

TEST_F(OutputTest, CenterTextPutsHalfTheSpareWidthInFront) {
  // Half the spare width is rounded down: (80 - 3) / 2 = 38 for abc, and 38 for abcd too. Text
  // wider than the width gets no spaces. At width 32767 the 16382 spaces alone pass the limit of
  // 255 characters, so the text itself is cut off.
  struct Case {
    std::string text;
    int16_t width;
    std::string want;
  } cases[] = {
      {"abc", 80, std::string(38, ' ') + "abc"},
      {"abcd", 80, std::string(38, ' ') + "abcd"},
      {std::string(85, 'x'), 80, std::string(85, 'x')},
      {std::string(80, 'x'), 80, std::string(80, 'x')},
      {std::string(79, 'x'), 80, std::string(79, 'x')},
      {"", 10, std::string(5, ' ')},
      {"ab", -10, "ab"},
      {"ab", 32767, std::string(255, ' ')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CenterText(c.text, c.width), c.want) << c.text.size() << " in " << c.width;
  }
}

TEST_F(OutputTest, NumberTextIsPlainDecimal) {
  struct Case {
    int32_t value;
    const char* want;
  } cases[] = {{0, "0"},
               {7, "7"},
               {-42, "-42"},
               {2147483647, "2147483647"},
               {-2147483647 - 1, "-2147483648"}};
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.want);
}

TEST_F(OutputTest, InitFossilAnswersWhetherTheDriverSignatureCame) {
  struct Case {
    bool driverPresent;
    uint8_t port;
  } cases[] = {{true, 0}, {true, 3}, {false, 1}};
  for (const auto& c : cases) {
    // The port is initialised in either case; the driver's answer decides the result, and
    // FossilActive repeats it.
    fake.line.DriverPresent = c.driverPresent;
    fake.line.InitialisedPorts.clear();
    TerminalState.ComPort = c.port;
    EXPECT_EQ(InitFossil(), c.driverPresent);
    EXPECT_EQ(TerminalState.FossilActive, c.driverPresent);
    EXPECT_EQ(fake.line.InitialisedPorts, std::vector<uint8_t>{c.port});
  }
}

TEST_F(OutputTest, NoLineBehavesAsAnAbsentDriver) {
  fake.services.CallerLine = nullptr;
  // Set to true first, so that the false below shows InitFossil clearing it.
  TerminalState.FossilActive = true;
  EXPECT_FALSE(InitFossil());
  EXPECT_FALSE(TerminalState.FossilActive);
  EXPECT_FALSE(RemoteKeyWaiting(0));
  EXPECT_FALSE(CarrierPresent());
  Remote(0);
  EXPECT_FALSE(OutputDrained());
  SendByte('x');  // returns: there is nothing to wait for
  Local(0);
  EXPECT_TRUE(OutputDrained());
}

TEST_F(OutputTest, SendByteWaitsForTheOutputToDrainUnlessBuffered) {
  SlowLine slow;
  fake.services.CallerLine = &slow;
  Remote(0);
  // Three busy answers and a free one make four status calls, with a pause of 1 ms for each busy
  // one.
  slow.Busy = 3;
  SendByte('a');
  EXPECT_EQ(slow.Sent, "a");
  EXPECT_EQ(slow.StatusCalls, 4);
  EXPECT_EQ(fake.waiter.PausedMs, 3);  // it sleeps between checks instead of spinning

  // Buffered output skips the wait altogether, so the line is not asked for its status even though
  // it would answer busy.
  TerminalState.OutputBuffered = true;
  slow.Busy = 3;
  slow.StatusCalls = 0;
  SendByte('b');
  EXPECT_EQ(slow.Sent, "ab");
  EXPECT_EQ(slow.StatusCalls, 0);

  TerminalState.OutputBuffered = false;
  Local(0);
  SendByte('c');
  EXPECT_EQ(slow.StatusCalls, 0);
  EXPECT_EQ(slow.Sent, "abc");
}

// A line with no line speed to follow, like a socket: its output is always reported empty.
struct SocketLikeLine : testing::FakeLine {
  SocketLikeLine() { pacedByLineSpeed_ = false; }
};

TEST_F(OutputTest, SendByteAsksNothingOfALineWithoutALineSpeed) {
  SocketLikeLine socket;
  fake.services.CallerLine = &socket;
  Remote(0);
  for (char c : std::string("hello")) SendByte(static_cast<uint8_t>(c));
  EXPECT_EQ(socket.Sent, "hello");
  EXPECT_EQ(socket.StatusCalls, 0);
}

TEST_F(OutputTest, SendByteGivesUpWaitingWhenTheCarrierIsGone) {
  Remote(0);
  // The output never reports empty here, so only the lost carrier can end the wait; the byte is
  // still handed to the line afterwards.
  fake.line.OutputEmpty = false;
  fake.line.Carrier = false;
  SendByte('a');
  EXPECT_EQ(fake.line.Sent, "a");
}

TEST_F(OutputTest, DisplayChecksTheSessionBeforeAtAColourChangeAndAfterTheText) {
  // Colour 15 is already current, which leaves one check before the text and one after it. Colour
  // 14 adds one at the change, although a plain caller is sent no sequence.
  struct Case {
    uint8_t fore;
    int checks;
  } cases[] = {{15, 2}, {14, 3}};
  for (const auto& c : cases) {
    Remote(0);
    TerminalState.OutputBuffered = true;  // every status call is then a carrier check
    TerminalState.CurrentFore = 15;
    fake.line.StatusCalls = 0;
    DisplayText(Color{.Fore = c.fore}, "abc");
    EXPECT_EQ(fake.line.StatusCalls, c.checks) << int(c.fore);
  }
}

TEST_F(OutputTest, CarrierLostDuringATextEndsTheCallRightAfterIt) {
  DroppingLine dropping;
  // The carrier goes with the b, yet the c still goes out, because the next check comes after the
  // whole text. The second call checks before it sends, so its text never reaches the line.
  dropping.Limit = 2;
  fake.services.CallerLine = &dropping;
  Remote(0);
  try {
    DisplayText(White, "abc");
    FAIL() << "the call went on";
  } catch (const ExitReason& e) {
    EXPECT_EQ(e.Reason, 1);
  }
  EXPECT_EQ(dropping.Sent, "abc");
  EXPECT_THROW(DisplayText(White, "more"), ExitReason);
  EXPECT_EQ(dropping.Sent, "abc");
}

TEST_F(OutputTest, DisplayLineKeepsFortyLinesAboveTheStatusArea) {
  Remote(0);
  TerminalState.StatusLineOn = true;
  // The letters differ from column to column and between the two lines, so a scroll or a shift in
  // the status area would show.
  for (int col = 1; col <= 80; ++col) {
    fake.video.At(col, 24) = platform::Cell{static_cast<uint8_t>('A' + col % 26), 0x70};
    fake.video.At(col, 25) = platform::Cell{static_cast<uint8_t>('a' + col % 26), 0x70};
  }
  std::vector<platform::Cell> statusArea(fake.video.Cells.begin() + 23 * 80,
                                         fake.video.Cells.end());
  for (int n = 1; n <= 40; ++n) DisplayLine(White, "line " + std::to_string(n));
  EXPECT_TRUE(std::equal(statusArea.begin(), statusArea.end(), fake.video.Cells.begin() + 23 * 80));
  EXPECT_EQ(fake.ScreenLine(1), "line 19");
  EXPECT_EQ(fake.ScreenLine(22), "line 40");
  EXPECT_EQ(fake.ScreenLine(23), "");
  EXPECT_EQ(fake.video.CursorLine, 23);
  EXPECT_EQ(fake.video.CursorColumn, 1);
}

}  // namespace
}  // namespace cordavel
