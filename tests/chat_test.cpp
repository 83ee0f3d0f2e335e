/*
 * Drives the sysop chat, the sysop page and the console-only writers against a fake keyboard,
 * telephone line, clock and screen. A case puts keys on the keyboard (sysop) or the line (caller),
 * calls one function, then compares the bytes sent to the caller with what stands on the local
 * screen. The chat tests work at two levels: ChatLine edits a single line and hands a wrapped word
 * on through the global ChatCarry, and ChatMode strings such lines together until an exception
 * ends it. ChatCarry, TerminalState and the fakes outlive a call, so the loops over cases reset
 * what the case before may have left.
 */
#include "shell/chat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_test_support.h"
#include "platform/keyboard.h"
#include "terminal/ending.h"
#include "terminal/line_input.h"
#include "terminal/output.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel {
namespace {

using testing::DoorTest;
using testing::OnBlack;
using testing::Rubbed;
using testing::ScriptStep;

// The chat runs with the sysop's hot keys off, as the chat key leaves them.
class ChatTest : public DoorTest {
 protected:
  ChatTest() { TerminalState.SysopKeysOn = false; }
};

// Shown to the sysop but kept from the caller, so the tests look for it centred on the local
// screen and check that the bytes sent lack it.
const std::string Hint = "Hit RETURN once then ESCAPE to end chat";

// The width is 75, and the 76th character decides. After 70 a's, a blank and "bcde" the line is
// full; "f" is then not echoed, five rub-outs take "bcde" and the blank off the caller's screen,
// and "bcdef" goes to ChatCarry. The returned line still ends in the blank, although it was rubbed
// out on the screen. With no blank from position 2 on there is nothing to carry: the 76th
// character is echoed and the whole line of 76 comes back.
TEST_F(ChatTest, ChatLineWrapsAtTheLastBlankBeforeTheWidth) {
  struct Case {
    const char* name;
    std::string carry;  // the word carried from the line before
    // Keys without a final Enter belong to the cases where the line must end by itself on the 76th
    // character. Where the keys hold a NUL, the string is built with an explicit length, since a
    // plain literal would stop there.
    std::string keys;   // typed by the caller
    std::string want;
    // What ChatCarry must hold afterwards: the wrapped word, or nothing once Enter or an unbroken
    // full line ended the line.
    std::string wantCarry;
    // The exact echo, rub-outs included. A carried word is sent again at the start of its new
    // line, and it can be rubbed out there: after "bcdef" six backspaces give five rub-outs, the
    // sixth finding the line empty.
    std::string wantSent;
  } cases[] = {
      {"past the width the partial word moves on", "", std::string(70, 'a') + " bcdef",
       std::string(70, 'a') + " ", "bcdef", std::string(70, 'a') + " bcde" + Rubbed(5) + "\r\n"},
      {"the carried word starts the next line", "bcdef", "g\r", "bcdefg", "", "bcdefg\r\n"},
      {"no blank: the whole line comes back", "", std::string(76, 'x'), std::string(76, 'x'), "",
       std::string(76, 'x') + "\r\n"},
      {"the next line then starts empty", "", "\r", "", "", "\r\n"},
      {"a blank in position 1 does not count", "", " " + std::string(74, 'a') + "b",
       " " + std::string(74, 'a') + "b", "", " " + std::string(74, 'a') + "b\r\n"},
      {"a blank in position 2 does", "", "a " + std::string(73, 'b') + "c", "a ",
       std::string(73, 'b') + "c", "a " + std::string(73, 'b') + Rubbed(74) + "\r\n"},
      {"a blank in the last position", "", std::string(74, 'a') + " b", std::string(74, 'a') + " ",
       "b", std::string(74, 'a') + " " + Rubbed(1) + "\r\n"},
      {"tab adds eight blanks", "", "\tx\r", "        x", "", "        x\r\n"},
      {"tab stops at the width", "", std::string(73, 'a') + "\t\r", std::string(73, 'a') + "  ", "",
       std::string(73, 'a') + "  \r\n"},
      {"tab on a full line adds nothing", "", std::string(75, 'a') + "\t\r", std::string(75, 'a'),
       "", std::string(75, 'a') + "\r\n"},
      {"rub-out on an empty line does nothing", "",
       "\b\x7f"
       "a\r",
       "a", "", "a\r\n"},
      {"rub-out stops at the carried word", "bcdef", "\b\b\b\b\b\b\r", "", "",
       "bcdef" + Rubbed(5) + "\r\n"},
      {"every rub-out key", "", "abcde\b\x0f\x10\x7f\r", "a", "", "abcde" + Rubbed(4) + "\r\n"},
      {"escape, control and high keys are ignored", "",
       "a\x1b\x01\x0e\x1c\x80\xff"
       "b\r",
       "ab", "", "ab\r\n"},
      {"nul, bell, lf, ctrl-k and ctrl-l are characters", "",
       std::string("\0\a\n\x0b\x0c\x1d~\r", 8), std::string("\0\a\n\x0b\x0c\x1d~", 7), "",
       std::string("\0\a\n\x0b\x0c\x1d~\r\n", 9)},
      {"enter empties the carry", "xyz", "\r", "xyz", "", "xyz\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.Sent.clear();
    fake.line.Incoming.clear();
    // Set before the call because ChatLine takes its starting text from here and overwrites it
    // with the word for the next line.
    ChatCarry = c.carry;
    CallerTypes(c.keys);
    EXPECT_EQ(ChatLine(75, 8, 7), c.want);
    EXPECT_EQ(ChatCarry, c.wantCarry);
    EXPECT_EQ(fake.line.Sent, c.wantSent);
    // Nothing may be left over: the line has to end on the last key typed, neither earlier nor by
    // waiting for another.
    EXPECT_TRUE(fake.line.Incoming.empty());
  }
}

// Width 0 acts as 77: 77 x's still need an Enter, while the 78th ends the line by itself. A width
// of 10 is taken as given, so the "j" of "abcd efghij" is the 11th character and wraps the word. A
// tab size of 33 falls back to 8, 32 is kept, and 0 makes the tab key add nothing. Colour 16 falls
// back to 7, while 14 is kept.
TEST_F(ChatTest, ChatLineReplacesOutOfRangeArguments) {
  struct Case {
    uint8_t width;
    uint8_t tabSize;
    uint8_t colour;
    std::string keys;
    std::string want;
    uint8_t wantColour;
  } cases[] = {
      {0, 8, 7, std::string(77, 'x') + "\r", std::string(77, 'x'), 7},
      {0, 8, 7, std::string(78, 'x'), std::string(78, 'x'), 7},
      {10, 8, 7, "abcd efghij", "abcd ", 7},
      {75, 33, 7, "\t\r", std::string(8, ' '), 7},
      {75, 32, 7, "\t\r", std::string(32, ' '), 7},
      {75, 0, 7, "\ta\r", "a", 7},
      {75, 8, 16, "a\r", "a", 7},
      {75, 8, 14, "a\r", "a", 14},
  };
  // Colour sequences go out only with graphics on, and the chosen colour is read from those bytes.
  TerminalState.Graphics = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << int(c.width) << "/" << int(c.tabSize) << "/" << int(c.colour));
    fake.line.Sent.clear();
    fake.line.Incoming.clear();
    // Starts from a colour that no case expects, so the sequence found must come from ChatLine's
    // own argument.
    TerminalState.CurrentFore = 15;
    ChatCarry.clear();
    CallerTypes(c.keys);
    EXPECT_EQ(ChatLine(c.width, c.tabSize, c.colour), c.want);
    // A search limited to position 0 tests for a prefix: the colour has to be set before the first
    // character is echoed.
    EXPECT_EQ(fake.line.Sent.rfind(OnBlack[c.wantColour], 0), 0u);
  }
}

TEST_F(ChatTest, ChatLineSkipsExtendedKeys) {
  // With the hot keys on (a chat line used elsewhere), a local two-byte key never reaches the line.
  TerminalState.SysopKeysOn = true;
  // All three keys come from the local keyboard. The arrow key lies between two letters, so a byte
  // of it that slipped through would show up inside "ab".
  fake.keyboard.Type("a");
  fake.keyboard.Press(platform::scan::Up);
  fake.keyboard.Type("b\r");
  EXPECT_EQ(ChatLine(75, 8, 7), "ab");
}

TEST_F(ChatTest, ChatLineRedrawsTheStatusArea) {
  SessionInfo.UserName = "JOHN SMITH";
  TerminalState.StatusLineOn = true;
  // Fills the status row with a letter the status text does not start with, so the final check
  // passes only if ChatLine itself draws the row again.
  for (int col = 1; col <= 80; ++col) fake.video.At(col, 24).Char = 'Z';
  CallerTypes("hello\r");
  EXPECT_EQ(ChatLine(75, 8, 7), "hello");
  EXPECT_EQ(fake.ScreenLine(24).rfind("John Smith of", 0), 0u);
}

// The chat looks for Escape only after a line that the sysop finished, by Enter or by running over
// the width. The key read then may come from either side; Escape ends the chat, and another key is
// swallowed: "a", Enter, "xb" gives the lines "a" and "b". After a caller's line the next one
// starts at once, and an Escape inside a line is ignored.
TEST_F(ChatTest, ChatEndsOnlyOnTheSysopsEnterThenEscape) {
  const std::string x76(76, 'x');
  struct Case {
    const char* name;
    // A step waits for its text to be sent and then types its keys, on the sysop's keyboard when
    // the flag is true and on the caller's line when it is false.
    std::vector<ScriptStep> steps;
    std::string wantLines;  // what the caller sees after the heading
    bool wantEnded;         // else nobody types any more and the inactivity limit ends the call
  } cases[] = {
      {"sysop's enter then escape", {{"Chat--Mode", "hi\r\x1b", true}}, "hi\r\n", true},
      {"caller's escape inside a line is ignored",
       {{"Chat--Mode",
         "a\x1b"
         "b\r\x1b",
         false}},
       "ab\r\n",
       false},
      {"caller's enter is followed by the next line at once",
       {{"Chat--Mode", "a\r", false}, {"a\r\n", "\x1b", true}},
       "a\r\n",
       false},
      {"sysop's enter then another key goes on without that key",
       {{"Chat--Mode", "a\rxb\r\x1b", true}},
       "a\r\nb\r\n",
       true},
      {"caller's escape after the sysop's enter ends it",
       {{"Chat--Mode", "a\r", true}, {"a\r\n", "\x1b", false}},
       "a\r\n",
       true},
      {"a line the sysop wraps is followed by the end test",
       {{"Chat--Mode", x76 + "\x1b", true}},
       x76 + "\r\n",
       true},
      {"alt-c in the chat is a nul and a full stop",
       {{"Chat--Mode", std::string("\0.\r\x1b", 4), true}},
       std::string("\0.\r\n", 4),
       true},
      {"the caller's word carries to the next line",
       {{"Chat--Mode", std::string(70, 'a') + " bcdefg\r", false}, {"bcdefg\r\n", "\r\x1b", true}},
       std::string(70, 'a') + " bcde" + Rubbed(5) + "\r\nbcdefg\r\n\r\n",
       true},
  };
  const std::string heading = "\f" + CenterText("Chat--Mode", 80) + "\r\n";
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.Sent.clear();
    fake.keyboard.Keys.clear();
    fake.line.Incoming.clear();
    fake.video = platform::VideoScreen{};
    // ChatMode has to empty the carry at its start, or "stale" would open the first line of the
    // chat.
    ChatCarry = "stale";
    fake.Script(c.steps);
    bool ended = false;
    // Stays -1 unless the call itself is ended, which sets it apart from the chat's own end.
    int reason = -1;
    try {
      ChatMode();
    } catch (const ChatEnded&) {
      ended = true;
    } catch (const ExitReason& exit) {
      reason = exit.Reason;
    }
    EXPECT_EQ(ended, c.wantEnded);
    const std::string want = heading + c.wantLines;
    // When the chat was not ended, the caller's bytes must begin with the expected text, but bells
    // may come after it, so an exact comparison fits only the other branch.
    if (c.wantEnded) {
      EXPECT_EQ(fake.line.Sent, want);
    } else {
      EXPECT_EQ(reason, 3);
      // Only the inactivity bells follow.
      ASSERT_EQ(fake.line.Sent.substr(0, want.size()), want);
      EXPECT_EQ(fake.line.Sent.find_first_not_of('\a', want.size()), std::string::npos);
    }
    // The hint is for the sysop only.
    EXPECT_NE(fake.ScreenText().find(CenterText(Hint, 80)), std::string::npos);
    EXPECT_EQ(fake.line.Sent.find("Hit RETURN"), std::string::npos);
  }
}

TEST_F(ChatTest, ChatHeadingIsRedOnBothSidesAndTheHintLocal) {
  TerminalState.Graphics = 1;
  // Enter closes an empty first line, which accounts for the last line end in the bytes, and
  // Escape then ends the chat.
  fake.keyboard.Type("\r\x1b");
  EXPECT_THROW(ChatMode(), ChatEnded);
  // The heading in red; the hint's colours (red, then the current red again) reach the caller
  // without its text; then the chat line's light grey.
  const std::string want = "\x1b[H\x1b[2J" + OnBlack[4] + CenterText("Chat--Mode", 80) + "\r\n" +
                           OnBlack[4] + OnBlack[4] + OnBlack[7] + "\r\n";
  EXPECT_EQ(fake.line.Sent, want);
}

TEST_F(ChatTest, ChatHintStandsUnderTheHeadingOnTheLocalScreen) {
  // With the status area kept, the screen is cleared directly and the chat starts at the top.
  TerminalState.StatusLineOn = true;
  fake.keyboard.Type("\r\x1b");
  EXPECT_THROW(ChatMode(), ChatEnded);
  EXPECT_EQ(fake.ScreenLine(1), CenterText("Chat--Mode", 80));
  EXPECT_EQ(fake.ScreenLine(2), CenterText(Hint, 80));
  // The second line end is the empty chat line's. The hint fills row 2 on the local screen but
  // adds nothing here.
  EXPECT_EQ(fake.line.Sent, "\f" + CenterText("Chat--Mode", 80) + "\r\n\r\n");
}

// Thirty beeps and thirty dots go with 31 seconds of pausing. The fake clock and the waiter must
// agree on 31000 ms, so the whole time passes in pauses. The bells are counted on the local
// screen, and the exact comparison of the sent bytes shows that the caller gets dots and a form
// feed but no bell. In local mode nothing is sent at all.
TEST_F(ChatTest, PageBeepsThirtyTimesOnTheConsoleOnlyAndTakes31Seconds) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local" : "remote");
    TerminalState.LocalMode = local;
    fake.line.Sent.clear();
    fake.video = platform::VideoScreen{};
    fake.waiter.PausedMs = 0;
    fake.keyboard.Keys.clear();
    fake.line.Incoming.clear();
    fake.keyboard.Type("k");
    CallerTypes("p");
    long long start = fake.clock.Ms();
    PageSysop();
    EXPECT_EQ(fake.clock.Ms() - start, 31000);
    EXPECT_EQ(fake.waiter.PausedMs, 31000);
    EXPECT_EQ(fake.video.PendingBells, 30);
    EXPECT_EQ(fake.line.Sent, local ? "" : "Paging Sysop " + std::string(30, '.') + "\f");
    // No key is read during the page.
    EXPECT_EQ(fake.keyboard.Keys.size(), 1u);
    EXPECT_EQ(fake.line.Incoming.size(), 1u);
  }
}

TEST_F(ChatTest, WriteLocalWritesOnTheConsoleOnlyAndRestoresTheColours) {
  struct Case {
    uint8_t withCrLf;
    int wantLine;
    int wantColumn;
  } cases[] = {{1, 2, 1}, {0, 1, 5}, {2, 1, 5}};
  for (uint8_t graphics : {1, 0}) {
    TerminalState.Graphics = graphics;
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << int(c.withCrLf) << " graphics " << int(graphics));
      fake.line.Sent.clear();
      fake.video = platform::VideoScreen{};
      WriteLocal("hint", c.withCrLf, Red);
      // Only the colour sequences reach an ANSI caller: the hint's, then the current ones.
      EXPECT_EQ(fake.line.Sent, graphics ? OnBlack[4] + OnBlack[15] : "");
      // The hint was written in red, so the colour in force before the call has to be put back.
      EXPECT_EQ(TerminalState.CurrentFore, 15);
      if (graphics == 0) {
        EXPECT_EQ(fake.ScreenLine(1), "hint");
        EXPECT_EQ(fake.video.CursorLine, c.wantLine);
        EXPECT_EQ(fake.video.CursorColumn, c.wantColumn);
      }
    }
  }
}

// Row 24 belongs to the status area, so a line end on row 23 scrolls the rows above it: the text
// moves up to row 22 and the cursor stays on 23.
TEST_F(ChatTest, DisplayLocalLineKeepsAboveTheStatusArea) {
  TerminalState.StatusLineOn = true;
  fake.video.SetCursor(1, 23);
  DisplayLocalLine(Red, "sysop only");
  EXPECT_EQ(fake.video.CursorLine, 23);
  EXPECT_EQ(fake.ScreenLine(22), "sysop only");
  EXPECT_EQ(fake.line.Sent, "");
}

}  // namespace
}  // namespace cordavel
