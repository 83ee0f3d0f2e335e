/*
 * Checks, on plain strings, how a display line is split into text and control codes, how much line
 * end may follow a code's text, and when a buffered line can go out unchanged. The splitter looks
 * only at the front of what it is given, so a whole line is walked by cutting off each piece and
 * asking again. The cases share no state and need no fake platform.
 */
#include "terminal/display_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace cordavel {
namespace {

using namespace std::string_literals;

// A piece's bytes include the code itself, so their count tells how far to move on: Ctrl-F with
// its letter is two bytes, ESC [2J four.
TEST(FirstPiece, TakesARunOfTextOrOneCode) {
  struct Case {
    const char* what;
    std::string line;
    DisplayCode code;
    std::string bytes;
  };
  // Puts the code at offset 200, twelve 16-byte blocks and 8 bytes in, so the search has to go on
  // well past its first block.
  const std::string longText(200, 'x');
  // Literals are split after a code where the next character is a hex digit: "\x01cd" would read
  // as one escape. The last case needs the s suffix, since a plain C string would end at its \0.
  const std::vector<Case> cases = {
      {"plain text runs to the end", "Hello, world", DisplayCode::Text, "Hello, world"},
      {"text stops before a code",
       "ab\x01"
       "cd",
       DisplayCode::Text, "ab"},
      {"text past SSE blocks stops at the code", longText + "\x0c" + "yy", DisplayCode::Text,
       longText},
      {"Ctrl-A waits for Enter",
       "\x01"
       "cd",
       DisplayCode::WaitForEnter, "\x01"},
      {"Ctrl-B does nothing",
       "\x02"
       "cd",
       DisplayCode::Nothing, "\x02"},
      {"Ctrl-C does nothing", "\x03", DisplayCode::Nothing, "\x03"},
      {"Ctrl-D turns pauses on",
       "\x04"
       "a",
       DisplayCode::PausesOn, "\x04"},
      {"Ctrl-E turns pauses off",
       "\x05"
       "a",
       DisplayCode::PausesOff, "\x05"},
      {"Ctrl-L clears",
       "\x0c"
       "a",
       DisplayCode::ClearScreen, "\x0c"},
      {"ESC [2J clears, all four bytes", "\x1b[2Jab", DisplayCode::ClearScreen, "\x1b[2J"},
      {"text stops before ESC [2J", "ab\x1b[2J", DisplayCode::Text, "ab"},
      {"a colour sequence is text", "\x1b[0;1;31mRed", DisplayCode::Text, "\x1b[0;1;31mRed"},
      {"ESC [2K is text", "\x1b[2K", DisplayCode::Text, "\x1b[2K"},
      {"ESC [2 cut by the line end is text", "a\x1b[2", DisplayCode::Text, "a\x1b[2"},
      {"Ctrl-W pauses a second",
       "\x17"
       "a",
       DisplayCode::PauseSecond, "\x17"},
      {"Ctrl-F takes its letter",
       "\x06"
       "Ab",
       DisplayCode::CallerFact,
       "\x06"
       "A"},
      {"Ctrl-F takes any byte as its letter",
       "\x06\x01"
       "b",
       DisplayCode::CallerFact, "\x06\x01"},
      {"Ctrl-F at the line's end has no letter", "\x06", DisplayCode::NoLetter, "\x06"},
      {"Ctrl-K takes its letter", "\x0bRx", DisplayCode::SessionFact, "\x0bR"},
      {"Ctrl-K at the line's end has no letter", "\x0b", DisplayCode::NoLetter, "\x0b"},
      {"other controls and high bytes are text", "\t\x07\x1a\x7f\x80\xff\0z"s, DisplayCode::Text,
       "\t\x07\x1a\x7f\x80\xff\0z"s},
  };
  for (const Case& c : cases) {
    LinePiece piece = FirstPiece(c.line);
    EXPECT_EQ(piece.Code, c.code) << c.what;
    EXPECT_EQ(piece.Bytes, c.bytes) << c.what;
    // Equal pointers show that the piece views the line and copies nothing, so the line must
    // outlive it.
    EXPECT_EQ(piece.Bytes.data(), c.line.data()) << c.what << ": a piece is the line's own bytes";
  }
}

TEST(FirstPiece, ALineIsItsPiecesInTurn) {
  const std::string line =
      "\x01Hi \x06"
      "A, it is \x0bI\x1b[2J\x1b[1mbold\x06";
  std::vector<std::pair<DisplayCode, std::string>> pieces;
  // Ends only because a piece of a non-empty rest has at least one byte; an empty piece would loop
  // forever.
  for (size_t at = 0; at < line.size();) {
    LinePiece piece = FirstPiece(std::string_view(line).substr(at));
    pieces.emplace_back(piece.Code, std::string(piece.Bytes));
    at += piece.Bytes.size();
  }
  const std::vector<std::pair<DisplayCode, std::string>> want = {
      {DisplayCode::WaitForEnter, "\x01"},
      {DisplayCode::Text, "Hi "},
      {DisplayCode::CallerFact,
       "\x06"
       "A"},
      {DisplayCode::Text, ", it is "},
      {DisplayCode::SessionFact, "\x0bI"},
      {DisplayCode::ClearScreen, "\x1b[2J"},
      {DisplayCode::Text, "\x1b[1mbold"},
      {DisplayCode::NoLetter, "\x06"},
  };
  EXPECT_EQ(pieces, want);
}

// The code's text and the line end share 80 characters: 78 leaves room for CR LF, 79 for the CR
// alone, 80 for neither.
TEST(LineEndAfterCode, IsHeldWithTheCodesTextToEightyCharacters) {
  struct Case {
    size_t codeText;
    std::string_view want;
  };
  for (Case c :
       {Case{0, "\r\n"}, Case{3, "\r\n"}, Case{78, "\r\n"}, Case{79, "\r"}, Case{80, ""}}) {
    EXPECT_EQ(LineEndAfterCode(c.codeText), c.want) << c.codeText << " characters";
  }
}

// In these cases a line is taken only if three bytes, counted from its line end, are in the
// buffer: "\r\nX" and "\nXY" pass, "\nX" does not.
TEST(PlainLineAhead, FindsALineThatGoesOutAsItStands) {
  struct Case {
    const char* what;
    std::string ahead;
    size_t text;
    // Counts the line end too, so "abc\r\n" takes 5 for a text of 3; 0 means the line is refused.
    size_t taken;
  };
  const std::string longest(255, 'x');
  const std::vector<Case> cases = {
      {"CR LF with two bytes after", "abc\r\nXY", 3, 5},
      {"CR LF with one byte after", "abc\r\nX", 3, 5},
      {"CR LF with nothing after", "abc\r\n", 0, 0},
      {"LF with two bytes after", "abc\nXY", 3, 4},
      {"LF with one byte after", "abc\nX", 0, 0},
      {"an empty line", "\r\nXY", 0, 2},
      {"a lone CR", "abc\rXY", 0, 0},
      {"no line end in the buffer", "abcdef", 0, 0},
      {"a code the door acts on",
       "a\x01"
       "b\r\nXY",
       0, 0},
      {"a clear", "a\x1b[2J\r\nXY", 0, 0},
      {"a colour sequence", "a\x1b[1mb\r\nXY", 6, 8},
      {"an end-of-text mark", "a\x1a\r\nXY", 0, 0},
      {"a tab", "a\tb\r\nXY", 3, 5},
      {"255 characters", longest + "\r\nXY", 255, 257},
      {"256 characters", longest + "x\r\nXY", 0, 0},
  };
  for (const Case& c : cases) {
    PlainLine line = PlainLineAhead(c.ahead);
    EXPECT_EQ(line.Taken, c.taken) << c.what;
    // An empty line also has a text of 0, so only Taken tells it from a refusal, and Text is
    // compared just for lines taken.
    if (c.taken != 0) {
      EXPECT_EQ(line.Text, c.text) << c.what;
    }
  }
}

}  // namespace
}  // namespace cordavel
