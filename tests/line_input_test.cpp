/*
 * Drives the door's input routines through a fake line, keyboard and screen, and checks the answer
 * they return together with the bytes and picture they leave behind. Keys are queued with
 * CallerTypes, or with fake.keyboard for the local side, before the routine runs, because it reads
 * them until its entry is complete. The echo is then found in fake.line.Sent and fake.video. Those
 * records and TerminalState live on between calls within a test, so the loops reset the parts they
 * depend on before a case starts.
 */
#include "terminal/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "display_test_support.h"
#include "platform/keyboard.h"
#include "terminal/ending.h"
#include "terminal/output.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel {
namespace {

using testing::DoorTest;
using testing::OnBlack;
using testing::Rubbed;

class LineInputTest : public DoorTest {};

// A key that finds no room rings the bell and leaves the text alone. In the first case abc fills
// the three places, d rings, the rub-out takes c, the next d fits and e rings, so the answer is
// abd after two bells.
TEST_F(LineInputTest, InputLineEditsOnlyAtTheEnd) {
  struct Case {
    const char* name;
    std::string keys;  // typed by the caller
    const char* mask;
    // The value 1 upper-cases; 0 and 2 both leave the text as typed.
    int16_t upper;
    // At 0 each letter is refused yet Enter still ends the line; at 300 the buffer's own limit
    // rules, so 256 letters give 255 and one bell.
    int16_t maxLength;
    std::string want;
    std::string wantSent;
  } cases[] = {
      {"full line rings once per key", "abcd\bde\r", "", 0, 3, "abd",
       "abc\a" + Rubbed(1) + "d\a\r\n"},
      {"upper-casing touches only letters", "aZ9-x!\r", "", 1, 10, "AZ9-X!", "AZ9-X!\r\n"},
      {"no upper-casing", "aB\r", "", 0, 10, "aB", "aB\r\n"},
      {"only flag 1 upper-cases", "ab\r", "", 2, 10, "ab", "ab\r\n"},
      {"upper-cased then full", "abc\r", "", 1, 2, "AB", "AB\a\r\n"},
      {"mask echoes one star per character", "pass\b1\r", "*", 1, 60, "PAS1",
       "****" + Rubbed(1) + "*\r\n"},
      {"mask is the first character only", "ab\r", "#x", 0, 10, "ab", "##\r\n"},
      {"rub-out on an empty line does nothing",
       "\b\x7f\x10"
       "a\r",
       "", 0, 10, "a", "a\r\n"},
      {"delete and ctrl-p rub out",
       "abc\x7f\x10"
       "d\r",
       "", 0, 10, "ad", "abc" + Rubbed(2) + "d\r\n"},
      {"tab, ctrl-a, escape and high keys are ignored",
       "a\tb\x01"
       "c\x1b\x1c\x0e\x0f\xff\xb0\xa6\xe0"
       "d\r",
       "", 0, 10, "abcd", "abcd\r\n"},
      // Jos\x82 N\xa3\xa4ez is "Jose Nunez" with its accents in the PC character set.
      {"the PC set's letters are taken as typed",
       "Jos\x82 N\xa3\xa4"
       "ez \x80\x9c\xa5\xe1\r",
       "", 0, 20,
       "Jos\x82 N\xa3\xa4"
       "ez \x80\x9c\xa5\xe1",
       "Jos\x82 N\xa3\xa4"
       "ez \x80\x9c\xa5\xe1\r\n"},
      {"accented letters upper-cased where the set has the capital",
       "Jos\x82 N\xa3\xa4"
       "ez\xe1\r",
       "", 1, 20,
       "JOS\x90 N\xa3\xa5"
       "EZ\xe1",
       "JOS\x90 N\xa3\xa5"
       "EZ\xe1\r\n"},
      {"ctrl-l, ctrl-k, bell and lf are characters", "\x0c\x0b\x07\n\x1d\x1f~\r", "", 1, 10,
       "\x0c\x0b\x07\n\x1d\x1f~", "\x0c\x0b\x07\n\x1d\x1f~\r\n"},
      {"a nul is nothing", std::string("a\0b\r", 4), "", 0, 10, "ab", "ab\r\n"},
      {"an empty line is an answer", "\r", "", 1, 10, "", "\r\n"},
      {"no room at all", "ab\r", "", 0, 0, "", "\a\a\r\n"},
      {"the buffer holds 255 at most", std::string(256, 'a') + "\r", "", 0, 300,
       std::string(255, 'a'), std::string(255, 'a') + "\a\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.line.Sent.clear();
    CallerTypes(c.keys);
    EXPECT_EQ(InputLine(c.mask, c.upper, c.maxLength), c.want);
    EXPECT_EQ(LineBuffer, c.want);
    EXPECT_EQ(fake.line.Sent, c.wantSent);
    // Enter must have been taken too, or the next case would start with it and read an empty line.
    EXPECT_TRUE(fake.line.Incoming.empty());
  }
}

TEST_F(LineInputTest, InputLineShowsTheMaskOnTheLocalScreenToo) {
  CallerTypes("secret\b\b\r");
  EXPECT_EQ(InputLine("*", 1, 60), "SECR");
  EXPECT_EQ(fake.ScreenLine(1), "****");
  EXPECT_EQ(fake.video.CursorLine, 2);
  EXPECT_EQ(fake.video.CursorColumn, 1);
}

// The scan code of Left is 0x4B, the letter K, and that of F1 is 0x3B, a semicolon, which is how
// both get into the answer when the hot keys are off.
TEST_F(LineInputTest, LocalCursorAndFunctionKeysDoNotReachTheLine) {
  struct Case {
    bool sysopKeysOn;
    const char* want;
  } cases[] = {
      // With the hot keys on a two-byte key comes back as an extended key and is dropped.
      {true, "ab"},
      // With them off it arrives as a NUL (nothing) and then its scan code as a character.
      {false, "aKb;"},
  };
  for (const auto& c : cases) {
    TerminalState.SysopKeysOn = c.sysopKeysOn;
    fake.keyboard.Type("a");
    fake.keyboard.Press(platform::scan::Left);
    fake.keyboard.Type("b");
    fake.keyboard.Press(platform::scan::F1);
    fake.keyboard.Type("\r");
    EXPECT_EQ(InputLine("", 0, 10), c.want) << c.sysopKeysOn;
  }
}

TEST_F(LineInputTest, EchoKeepsThePromptsColours) {
  TerminalState.Graphics = 1;
  DisplayText(LightRed, "Quantity: ");
  // Drops the prompt with its colour sequence, so that Sent holds the echo alone and a stray
  // colour change in it would show.
  fake.line.Sent.clear();
  CallerTypes("12345678\r");
  EXPECT_EQ(InputLine("", 1, 6), "123456");
  EXPECT_EQ(fake.line.Sent, "123456\a\a\r\n");
  EXPECT_EQ(TerminalState.CurrentFore, 12);
}

// AskKey skips keys until y or n comes in either case, and returns the capital. For nY it takes
// the n and leaves the Y queued, which wantLeft counts.
TEST_F(LineInputTest, AskKeyTakesOnlyYesOrNoAndRubsThePromptOut) {
  struct Case {
    const char* keys;
    char want;
    size_t wantLeft;
  } cases[] = {
      {"y", 'Y', 0},           {"Y", 'Y', 0},    {"n", 'N', 0},  {"N", 'N', 0},
      {"xq1\r\x1b y", 'Y', 0}, {"\tzN", 'N', 0}, {"nY", 'N', 1},
  };
  const std::string prompt = "[Y]es [N]o -->";
  // With ANSI the prompt's colour reaches the caller; the plain run shows the local screen
  // without colour sequences in the way.
  for (uint8_t graphics : {1, 0}) {
    TerminalState.Graphics = graphics;
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.keys << " graphics " << int(graphics));
      fake.line.Sent.clear();
      fake.line.Incoming.clear();
      fake.video = platform::VideoScreen{};
      TerminalState.CurrentFore = 15;
      fake.video.SetCursor(5, 1);
      CallerTypes(c.keys);
      EXPECT_EQ(AskKey(prompt, 12), c.want);
      // The rub-out covers the prompt and the echoed answer: 14 characters and 1, so 15.
      EXPECT_EQ(fake.line.Sent,
                (graphics ? OnBlack[12] : "") + prompt + c.want + Rubbed(prompt.size() + 1));
      EXPECT_EQ(fake.line.Incoming.size(), c.wantLeft);
      if (graphics == 0) {
        EXPECT_EQ(fake.ScreenLine(1), "");
        // The cursor is back at column 5, where the prompt began, not at the left edge.
        EXPECT_EQ(fake.video.CursorColumn, 5);
      }
    }
  }
}

// The key is taken but not echoed, so the rub-out is just as long as the prompt, and the second
// key stays queued.
TEST_F(LineInputTest, PressAnyKeyTakesOneKeyAndRubsThePromptOut) {
  const std::string prompt = "Hit any key to continue.";
  for (uint8_t graphics : {1, 0}) {
    SCOPED_TRACE(int(graphics));
    TerminalState.Graphics = graphics;
    TerminalState.CurrentFore = 15;
    fake.line.Sent.clear();
    fake.line.Incoming.clear();
    fake.video = platform::VideoScreen{};
    CallerTypes("qz");
    PressAnyKey(prompt, 10);
    EXPECT_EQ(fake.line.Sent, (graphics ? OnBlack[10] : "") + prompt + Rubbed(prompt.size()));
    ASSERT_EQ(fake.line.Incoming.size(), 1u);
    EXPECT_EQ(fake.line.Incoming.front(), 'z');
    if (graphics == 0) {
      EXPECT_EQ(fake.ScreenLine(1), "");
      EXPECT_EQ(fake.video.CursorColumn, 1);
    }
  }
}

// The number ends by itself at the tenth digit, with no Enter. The screen shows brackets, the
// returned text dashes. The closing bracket is drawn right after the third digit, so a rub-out
// there takes both bracket and digit: 123, rub-out, 4 gives 124.
TEST_F(LineInputTest, InputPhoneFormatsTenDigits) {
  struct Case {
    const char* name;
    const char* keys;
    const char* want;
    const char* wantScreen;
    size_t wantLeft;
  } cases[] = {
      {"ten digits", "1234567890", "123-456-7890", "(123)456-7890", 0},
      {"rub-out over the bracket", "123\b45678901", "124-567-8901", "(124)567-8901", 0},
      {"rub-out over the dash", "123456\b78901", "123-457-8901", "(123)457-8901", 0},
      {"rub-out of the first digit", "1\b2345678901", "234-567-8901", "(234)567-8901", 0},
      {"rub-out with no digit keeps the bracket", "\b\b1234567890", "123-456-7890", "(123)456-7890",
       0},
      {"other keys and enter are ignored",
       "(a-1 2\r3x\x7f"
       "4567890",
       "123-456-7890", "(123)456-7890", 0},
      {"the tenth digit ends the entry", "98765432109", "987-654-3210", "(987)654-3210", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.video = platform::VideoScreen{};
    fake.line.Incoming.clear();
    CallerTypes(c.keys);
    EXPECT_EQ(InputPhone(), c.want);
    EXPECT_EQ(fake.ScreenLine(1), c.wantScreen);
    EXPECT_EQ(fake.video.CursorLine, 2);
    EXPECT_EQ(fake.line.Incoming.size(), c.wantLeft);
  }
}

TEST_F(LineInputTest, InputPhoneSendsTheFormattedNumberThenABlankAndLineEnd) {
  CallerTypes("123\b4567890\b12");
  EXPECT_EQ(InputPhone(), "124-567-8912");
  // Rubbing out the 3 takes two places, with its bracket, but rubbing out the 0 takes one, as no
  // separator follows the ninth digit.
  EXPECT_EQ(fake.line.Sent, "(123)" + Rubbed(2) + "4)567-890" + Rubbed(1) + "12 \r\n");
}

TEST_F(LineInputTest, InputPhoneCannotBeLeftShort) {
  // Enter does not end the entry: the key wait runs on until the inactivity limit ends the call.
  CallerTypes("123\r");
  try {
    InputPhone();
    ADD_FAILURE() << "InputPhone returned with three digits";
  } catch (const ExitReason& reason) {
    EXPECT_EQ(reason.Reason, 3);
  }
  EXPECT_EQ(fake.ScreenLine(1), "(123)");
}

TEST_F(LineInputTest, StatusAreaIsRedrawnWhenInputEnds) {
  SessionInfo.UserName = "JOHN SMITH";
  TerminalState.StatusLineOn = true;
  struct Case {
    const char* name;
    void (*run)();
    const char* keys;
  } cases[] = {
      {"line", [] { InputLine("", 1, 10); }, "abc\r"},
      {"phone", [] { InputPhone(); }, "1234567890"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fills row 24 with junk before each run, so that a status line left by the earlier case
    // cannot pass for a redraw.
    for (int col = 1; col <= 80; ++col) fake.video.At(col, 24).Char = 'Z';
    CallerTypes(c.keys);
    c.run();
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(fake.ScreenLine(24).rfind("John Smith of", 0), 0u);
  }
}

}  // namespace
}  // namespace cordavel
