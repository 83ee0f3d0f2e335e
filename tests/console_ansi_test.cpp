#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/video.h"

namespace cordavel::platform {
namespace {

using namespace std::string_literals;

// One thing to look at on the screen once a case's bytes are written.
struct Expect {
  // The kind decides which fields count. CursorAt uses col and line, TextAt adds text, and AttrAt
  // adds value and count instead; PenIs and BellsAre look at value alone.
  enum Kind { CursorAt, TextAt, AttrAt, PenIs, BellsAre } kind;
  int col = 0;
  int line = 0;
  std::string text;
  int value = 0;
  int count = 1;
};

// The cursor stands at COL, LINE.
Expect Cursor(int col, int line) {
  return {Expect::CursorAt, col, line, "", 0};
}
// The cells from COL on LINE show TEXT.
Expect Shows(int col, int line, std::string text) {
  // The length of TEXT sets how many cells are compared, so trailing blanks matter: "ab  " also
  // demands that columns 3 and 4 are blank.
  return {Expect::TextAt, col, line, std::move(text)};
}
// COUNT cells from COL on LINE have attribute ATTR.
Expect Attr(int col, int line, int attr, int count = 1) {
  return {Expect::AttrAt, col, line, "", attr, count};
}
// The console's text attribute is ATTR.
Expect Pen(int attr) {
  return {Expect::PenIs, 0, 0, "", attr};
}
// N bells wait for the sysop's terminal.
Expect Bells(int n) {
  return {Expect::BellsAre, 0, 0, "", n};
}

struct Case {
  const char* name;
  // Written one after another: a sequence may span two writes.
  std::vector<std::string> writes;
  std::vector<Expect> expects;
};

void Check(const VideoScreen& s, const Expect& e) {
  switch (e.kind) {
    case Expect::CursorAt:
      EXPECT_EQ(s.CursorColumn, e.col) << "cursor column";
      EXPECT_EQ(s.CursorLine, e.line) << "cursor line";
      break;
    case Expect::TextAt:
      // Text takes the line first and then the first and last column, both included: "Hello" at
      // column 1 asks for columns 1 to 5. At takes the column first.
      EXPECT_EQ(s.Text(e.line, e.col, e.col + static_cast<int>(e.text.size()) - 1), e.text)
          << "text at " << e.col << "," << e.line;
      break;
    case Expect::AttrAt:
      for (int col = e.col; col < e.col + e.count; ++col) {
        EXPECT_EQ(s.At(col, e.line).Attr, e.value) << "attribute at " << col << "," << e.line;
      }
      break;
    case Expect::PenIs:
      EXPECT_EQ(s.TextAttr, e.value) << "text attribute";
      break;
    case Expect::BellsAre:
      EXPECT_EQ(s.PendingBells, e.value) << "pending bells";
      break;
  }
}

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoScreen screen;
    for (const std::string& bytes : c.writes) screen.ConsoleWrite(bytes);
    for (const Expect& e : c.expects) Check(screen, e);
  }
}

// N numbered lines, each ended by CR LF.
std::string NumberedLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + "\r\n";
  return text;
}

// Tab stops are 8 columns apart. After "ab" the cursor is at column 3, so TAB blanks 3 to 8 and
// "c" lands at 9; from 9 it goes on to 17. From column 78 the blanks fill 78 to 80 and the cursor
// wraps. The s suffix on the glyph case keeps the zero byte, at which a plain literal would end
// when made into a string.
TEST(ConsoleText, ShowsTextAndActsOnControlCodesAsDos) {
  RunCases({
      {"text lands at the cursor in light grey",
       {"Hello"},
       {Shows(1, 1, "Hello"), Attr(1, 1, 0x07, 5), Cursor(6, 1)}},
      {"CR returns to column 1", {"Hello\rJ"}, {Shows(1, 1, "Jello"), Cursor(2, 1)}},
      {"LF goes down without returning",
       {"ab\ncd"},
       {Shows(1, 1, "ab  "), Shows(3, 2, "cd"), Cursor(5, 2)}},
      {"BS steps back without erasing", {"abc\b\bX"}, {Shows(1, 1, "aXc"), Cursor(3, 1)}},
      {"BS never wraps back to the line above", {"a\n\b\b\b"}, {Cursor(1, 2)}},
      {"BEL counts a bell and leaves no cell",
       {"a\ab"},
       {Shows(1, 1, "ab"), Bells(1), Cursor(3, 1)}},
      {"bells in a row are all counted", {"\a\a\a"}, {Bells(3), Shows(1, 1, " "), Cursor(1, 1)}},
      {"TAB blanks up to the next tab stop", {"ab\tc"}, {Shows(1, 1, "ab      c"), Cursor(10, 1)}},
      {"TAB from a tab stop goes a whole stop", {"12345678\t|"}, {Shows(17, 1, "|")}},
      {"TAB blanks in the text attribute",
       {"XXXXXXXX\r\x1b[44m\tY"},
       {Shows(1, 1, "        Y"), Attr(1, 1, 0x17, 9)}},
      {"TAB near the end of a line wraps",
       {"\x1b[1;78H\tZ"},
       {Shows(78, 1, "   "), Shows(1, 2, "Z")}},
      {"form feed shows its glyph and clears nothing",
       {"ab\fc"},
       {Shows(1, 1, "ab\fc"), Cursor(5, 1)}},
      {"other control codes show their glyphs",
       {"\x01\x02\x00\x1a\x7f"s},
       {Shows(1, 1, "\x01\x02\x00\x1a\x7f"s), Cursor(6, 1)}},
      {"high bytes are CP437 glyphs", {"\xc9\xcd\xbb"}, {Shows(1, 1, "\xc9\xcd\xbb")}},
  });
}

// The wrap comes with the 80th character, not with the 81st, so a CR LF after a full line leaves a
// blank line, and a character in the last cell scrolls at once. Thirty numbered lines and the
// blank one after them make 31, so 6 scroll away and "7" is on top.
TEST(ConsoleText, WrapsAtColumn80AndScrollsPastLine25) {
  RunCases({
      {"the 80th character sends the cursor to the next line",
       {std::string(80, 'x')},
       {Shows(80, 1, "x"), Cursor(1, 2)}},
      {"the 81st character starts line 2",
       {std::string(81, 'x')},
       {Shows(1, 2, "x "), Cursor(2, 2)}},
      {"a full line and CR LF leave a blank line",
       {std::string(80, 'x') + "\r\nY"},
       {Shows(1, 2, " "), Shows(1, 3, "Y")}},
      {"LF on line 25 scrolls the whole screen up",
       {"top\r\nnext\x1b[25;1Hbottom\n"},
       {Shows(1, 1, "next"), Shows(1, 24, "bottom"), Shows(1, 25, "      "), Cursor(7, 25)}},
      {"the last cell of line 25 scrolls at once",
       {"\x1b[25;80HZ"},
       {Shows(80, 24, "Z"), Cursor(1, 25)}},
      {"the line scrolled in takes the text attribute",
       {"\x1b[25;1H\x1b[44m\n"},
       {Attr(1, 25, 0x17, 80), Attr(1, 24, 0x07, 80)}},
      {"thirty lines leave the last twenty-four and a blank line",
       {NumberedLines(30)},
       {Shows(1, 1, "7 "), Shows(1, 24, "30"), Shows(1, 25, "  "), Cursor(1, 25)}},
  });
}

// In the attribute byte, bits 0-2 are the foreground, 3 brightness, 4-6 the background and 7
// blink. ANSI and PC number red and blue the other way round: 31 gives 4 and 34 gives 1. So
// 1;33;44 is brown 6 plus 8 for bright, on blue 1: 0x1E. Reverse is a state and not a swap done
// once: a second 7 changes nothing, and a 31 chosen under it lands in the background, 0x40.
// Concealing copies the background colour to the foreground and drops brightness, so 0x1E becomes
// 0x11.
TEST(ConsoleSgr, SelectsPcAttributes) {
  RunCases({
      {"0 resets to light grey on black", {"\x1b[1;33;44m\x1b[0m"}, {Pen(0x07)}},
      {"no parameter is a reset", {"\x1b[1;33;44m\x1b[m"}, {Pen(0x07)}},
      {"an empty parameter is a reset", {"\x1b[44m\x1b[;1m"}, {Pen(0x0F)}},
      {"1 brightens the foreground", {"\x1b[1m"}, {Pen(0x0F)}},
      {"5 sets blink", {"\x1b[5m"}, {Pen(0x87)}},
      {"31 is red", {"\x1b[31m"}, {Pen(0x04)}},
      {"33 is brown", {"\x1b[33m"}, {Pen(0x06)}},
      {"34 is blue", {"\x1b[34m"}, {Pen(0x01)}},
      {"36 is cyan", {"\x1b[36m"}, {Pen(0x03)}},
      {"42 is a green background", {"\x1b[42m"}, {Pen(0x27)}},
      {"several parameters in one sequence", {"\x1b[1;33;44m"}, {Pen(0x1E)}},
      {"yellow on black as the door selects it", {"\x1b[0;1;33;40m"}, {Pen(0x0E)}},
      {"bright white blinking on blue", {"\x1b[1;5;37;44m"}, {Pen(0x9F)}},
      {"blinking cyan on black", {"\x1b[0;5;36;40m"}, {Pen(0x83)}},
      {"bright black", {"\x1b[0;1;30;40m"}, {Pen(0x08)}},
      {"7 reverses", {"\x1b[7m"}, {Pen(0x70)}},
      {"7 twice is still reversed", {"\x1b[7;7m"}, {Pen(0x70)}},
      {"a foreground colour under reverse shows as background", {"\x1b[7;31m"}, {Pen(0x40)}},
      {"a background colour under reverse shows as foreground", {"\x1b[7;44m"}, {Pen(0x71)}},
      {"0 ends reverse", {"\x1b[7m\x1b[0;31m"}, {Pen(0x04)}},
      {"8 conceals the text in the background colour", {"\x1b[1;33;44;8m"}, {Pen(0x11)}},
      {"parameters the console does not know change nothing", {"\x1b[4;99;255m"}, {Pen(0x07)}},
      {"an enormous number changes nothing", {"\x1b[99999999999999999999m"}, {Pen(0x07)}},
      {"text takes the attribute selected before it",
       {"\x1b[1;33;44mA\x1b[0mB"},
       {Attr(1, 1, 0x1E), Attr(2, 1, 0x07)}},
  });
}

TEST(ConsoleCursor, MovesToPositionsAndStopsAtTheEdges) {
  RunCases({
      {"H takes line then column", {"\x1b[5;10H"}, {Cursor(10, 5)}},
      {"f is the same as H", {"\x1b[5;10f"}, {Cursor(10, 5)}},
      {"H alone homes", {"abc\x1b[H"}, {Cursor(1, 1)}},
      {"a missing column is 1", {"\x1b[7H"}, {Cursor(1, 7)}},
      {"a missing line is 1", {"\x1b[;7H"}, {Cursor(7, 1)}},
      {"zero is 1", {"\x1b[0;0H"}, {Cursor(1, 1)}},
      {"past the screen stops at its edge", {"\x1b[99;200H"}, {Cursor(80, 25)}},
      {"A moves up", {"\x1b[10;10H\x1b[3A"}, {Cursor(10, 7)}},
      {"A without a count moves one", {"\x1b[10;10H\x1b[A"}, {Cursor(10, 9)}},
      {"a count of 0 moves one", {"\x1b[10;10H\x1b[0A"}, {Cursor(10, 9)}},
      {"A stops at line 1", {"\x1b[10;10H\x1b[20A"}, {Cursor(10, 1)}},
      {"B moves down", {"\x1b[10;10H\x1b[B"}, {Cursor(10, 11)}},
      {"B stops at line 25 without scrolling",
       {"top\x1b[10;10H\x1b[30B"},
       {Cursor(10, 25), Shows(1, 1, "top")}},
      {"C moves right", {"\x1b[10;10H\x1b[5C"}, {Cursor(15, 10)}},
      {"C stops at column 80", {"\x1b[10;10H\x1b[99C"}, {Cursor(80, 10)}},
      {"D moves left", {"\x1b[10;10H\x1b[D"}, {Cursor(9, 10)}},
      {"D stops at column 1", {"\x1b[10;10H\x1b[50D"}, {Cursor(1, 10)}},
      {"moves leave the cells alone", {"abc\x1b[D\x1b[C\x1b[A\x1b[B"}, {Shows(1, 1, "abc ")}},
      {"u goes back to where s was", {"\x1b[3;4H\x1b[s\x1b[20;30Hxy\x1b[u"}, {Cursor(4, 3)}},
      {"u without s goes home", {"\x1b[5;5H\x1b[uQ"}, {Shows(1, 1, "Q"), Cursor(2, 1)}},
      {"u may be used twice", {"\x1b[3;4H\x1b[s\x1b[9;9H\x1b[u\x1b[9;9H\x1b[u"}, {Cursor(4, 3)}},
      {"the saved place outlives a clear", {"\x1b[3;4H\x1b[s\x1b[2J\x1b[u"}, {Cursor(4, 3)}},
  });
}

// Blanked cells take the attribute in force, not the one they had. K at column 3 covers columns 3
// to 80, which is 78 cells, with 0x47 for a red background, and leaves the cursor where it is; 2J
// also moves it home. Other parameters of J and K change nothing.
TEST(ConsoleErase, ClearsTheScreenOrTheRestOfTheLineInTheTextAttribute) {
  RunCases({
      {"2J blanks every cell in the text attribute and homes the cursor",
       {"junk\x1b[10;10Hmore\x1b[44m\x1b[2J"},
       {Shows(1, 1, "    "), Shows(10, 10, "    "), Attr(1, 1, 0x17, 80), Attr(1, 25, 0x17, 80),
        Cursor(1, 1)}},
      {"J without 2 clears nothing", {"abc\x1b[J\x1b[1J"}, {Shows(1, 1, "abc"), Cursor(4, 1)}},
      {"K blanks from the cursor to the end of the line",
       {"abcdef\r\nnext\x1b[1;3H\x1b[41m\x1b[K"},
       {Shows(1, 1, "ab    "), Attr(1, 1, 0x07, 2), Attr(3, 1, 0x47, 78), Shows(1, 2, "next"),
        Cursor(3, 1)}},
      {"0K is K", {"abcdef\x1b[1;3H\x1b[0K"}, {Shows(1, 1, "ab    ")}},
      {"2K is not known and clears nothing", {"abcdef\x1b[1;3H\x1b[2K"}, {Shows(1, 1, "abcdef")}},
  });
}

TEST(ConsoleEscapes, SwallowsSequencesItDoesNotKnow) {
  // One byte short of the limit. With "1" added the parameters fill the limit exactly and their
  // value is still 1, so the text turns bright; with "01" they are one byte too long and the
  // sequence has no effect.
  std::string longest(VideoScreen::ParamLimit - 1, '0');
  // An ignored sequence is still swallowed up to its final byte, so none of it shows as text. A
  // control code or a high byte drops an unfinished sequence and then acts itself: in "abc ESC[1;3
  // CR X" the CR returns to column 1 and X replaces the "a". The two-byte case is split into
  // several literals because a hex escape would take in the hex digits that follow it.
  RunCases({
      {"an unknown final byte", {"a\x1b[5nb"}, {Shows(1, 1, "ab "), Cursor(3, 1)}},
      {"a private marker", {"a\x1b[?7hb\x1b[=7lc"}, {Shows(1, 1, "abc ")}},
      {"an intermediate byte", {"a\x1b[1 qb"}, {Shows(1, 1, "ab ")}},
      {"a two-byte escape",
       {"a\x1b"
        "7b\x1b"
        "cc"},
       {Shows(1, 1, "abc ")}},
      {"ESC ESC starts afresh", {"\x1b\x1b[1mX"}, {Attr(1, 1, 0x0F)}},
      {"a control code ends an unfinished sequence and acts",
       {"abc\x1b[1;3\rX"},
       {Shows(1, 1, "Xbc"), Pen(0x07)}},
      {"ESC inside a sequence starts a new one", {"\x1b[31\x1b[32mX"}, {Attr(1, 1, 0x02)}},
      {"a high byte ends a sequence and shows", {"\x1b[3\xc9"}, {Shows(1, 1, "\xc9"), Pen(0x07)}},
      {"ESC then LF drops the escape and feeds the line", {"a\x1b\nb"}, {Shows(2, 2, "b")}},
      {"a sequence longer than the limit is ignored whole",
       {"\x1b[" + std::string(100, '1') + "mX"},
       {Shows(1, 1, "X "), Pen(0x07), Cursor(2, 1)}},
      {"parameters up to the limit are kept", {"\x1b[" + longest + "1m"}, {Pen(0x0F)}},
      {"one byte over the limit is ignored", {"\x1b[" + longest + "01m"}, {Pen(0x07)}},
      {"a limit's worth of empty parameters",
       {"\x1b[44m\x1b[" + std::string(VideoScreen::ParamLimit - 1, ';') + "1m"},
       {Pen(0x0F)}},
  });
}

// In the over-long case neither half of 30 digits has to pass the limit alone, so the length must
// be counted across writes. Otherwise the final "m" could act or show as text.
TEST(ConsoleEscapes, SequenceSplitAcrossWritesActsAsOne) {
  RunCases({
      {"ESC alone at the end of a write", {"\x1b", "[31mX"}, {Attr(1, 1, 0x04), Cursor(2, 1)}},
      {"split inside the parameters", {"\x1b[", "1;3", "1mX"}, {Attr(1, 1, 0x0C)}},
      {"split before the final byte", {"\x1b[12;34", "H"}, {Cursor(34, 12)}},
      {"an over-long sequence split",
       {"\x1b[" + std::string(30, '1'), std::string(30, '1'), "mX"},
       {Shows(1, 1, "X "), Pen(0x07)}},
  });

  // Every cut of these texts, into two writes or into single bytes, gives the screen of one write.
  const std::string texts[] = {
      "\x1b[1;33;44mHi",
      "\x1b[12;34HX\x1b[K",
      "\x1b[s\x1b[5;5Hz\x1b[u!",
      "ab\x1b[2Jcd\x1b[3Ce",
      "\x1b\x1b[7mR\x1b[0m\x1b[?7hx",
      "\x1b[" + std::string(45, '2') + "mY\x1b[5m\a\tZ",
  };
  for (const std::string& text : texts) {
    VideoScreen whole;
    whole.ConsoleWrite(text);
    // The cuts at 0 and at the full size make one of the two writes empty, which must change
    // nothing.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      VideoScreen split;
      split.ConsoleWrite(text.substr(0, cut));
      split.ConsoleWrite(text.substr(cut));
      EXPECT_TRUE(split.Cells == whole.Cells) << "cut at " << cut;
      EXPECT_EQ(split.CursorColumn, whole.CursorColumn);
      EXPECT_EQ(split.CursorLine, whole.CursorLine);
      EXPECT_EQ(split.TextAttr, whole.TextAttr);
      EXPECT_EQ(split.PendingBells, whole.PendingBells);
    }
    VideoScreen bytewise;
    // The view covers just the one byte held in c, without a terminating zero, so the console has
    // to go by the view's length.
    for (char c : text) bytewise.ConsoleWrite(std::string_view(&c, 1));
    EXPECT_TRUE(bytewise.Cells == whole.Cells);
    EXPECT_EQ(bytewise.TextAttr, whole.TextAttr);
  }
}

TEST(ConsoleText, CursorPutOffTheScreenIsBroughtBackBeforeWriting) {
  VideoScreen screen;
  screen.CursorColumn = 0;
  screen.CursorLine = 99;
  screen.ConsoleWrite("x");
  EXPECT_EQ(screen.Text(25, 1, 1), "x");
  EXPECT_EQ(screen.CursorColumn, 2);

  screen.CursorColumn = -3;
  screen.CursorLine = 3;
  screen.TextAttr = 0x1F;
  // Clearing brings the cursor back too: column -3 counts as 1, so the line is blanked from its
  // first cell to its last.
  screen.ClearToEndOfLine();
  EXPECT_EQ(screen.At(1, 3).Attr, 0x1F);
  EXPECT_EQ(screen.At(80, 3).Attr, 0x1F);
}

TEST(ConsoleText, RunsOfCharactersActAsTheSameBytesOneByOne) {
  // From each cursor, the text written at once and the text written a byte at a time give the
  // same screen; written above a last line, both stop after the same byte.
  struct Case {
    const char* name;
    int col, line, lastLine;
    std::string text;
  } cases[] = {
      {"a run wrapping at column 80", 70, 3, 25, std::string(30, 'a')},
      {"runs scrolling the whole screen", 1, 24, 25, std::string(400, 'b') + "\r\n" + "c"},
      {"a run of exactly one line", 1, 25, 25, std::string(80, 'd') + "e"},
      {"glyphs of control codes and high bytes", 78, 25, 25, "\x01\x7f\x80\xff\x1f\x02\xb3"},
      {"tabs and backspaces at the edge", 75, 25, 25, "ab\t\tcd\b\b\bX\t"},
      {"a wrap leaving the last line", 60, 10, 10, std::string(50, 'f')},
      {"a line end leaving the last line", 1, 10, 10, "ghi\r\njkl"},
      {"a cursor already below the last line", 5, 12, 10, "mno\x1b[3Apq"},
      {"a sequence taking the cursor below", 1, 9, 10, "rs\x1b[2Btu"},
      {"sequences at the length kept and one past it", 1, 1, 25,
       "\x1b[" + std::string(38, '0') + "31mA\x1b[" + std::string(39, '0') + "32mB\x1b[" +
           std::string(40, '0') + "33mC\x1b[" + std::string(41, '0') + "34mD"},
      {"sequences broken off, unknown or private", 1, 1, 25,
       "\x1b[3\n1mA\x1b\x1b[32mB\x1b[?25lC\x1b[1;2;3zD\x1b[5\x80"
       "E\x1b(0F\x1b[2J\x1b[KG\x1b["},
      {"a sequence taking the cursor below, in one run", 1, 9, 10, "rs\x1b[2Btu\x1b[1Av"},
      {"colours between runs", 1, 1, 25,
       "\x1b[1;31mred\x1b[0;44mblue\x1b[7mrev" + std::string(90, 'g')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoScreen whole;
    whole.SetCursor(c.col, c.line);
    // Copied after the cursor is set, so both screens start from the same state.
    VideoScreen bytewise = whole;
    size_t taken = whole.ConsoleWriteAbove(c.text, c.lastLine);
    size_t wantTaken = c.text.size();
    for (size_t i = 0; i < c.text.size(); ++i) {
      bytewise.ConsoleWriteAbove(std::string_view(c.text).substr(i, 1), c.lastLine);
      // Each call sees a single byte and knows nothing of the rest, so the loop itself has to stop
      // where the whole write must have stopped. The check follows the write, which gives 1 and
      // not 0 for a cursor that starts below.
      if (bytewise.CursorLine > c.lastLine) {
        wantTaken = i + 1;
        break;
      }
    }
    EXPECT_EQ(taken, wantTaken);
    EXPECT_TRUE(bytewise.Cells == whole.Cells);
    EXPECT_EQ(bytewise.CursorColumn, whole.CursorColumn);
    EXPECT_EQ(bytewise.CursorLine, whole.CursorLine);
    EXPECT_EQ(bytewise.TextAttr, whole.TextAttr);
    // A text may end inside a sequence, as the one ending in "ESC[" does. The cells would then
    // look alike even if the parsers differed, and the difference would show only with the next
    // bytes.
    EXPECT_EQ(bytewise.Escape.State, whole.Escape.State);
    EXPECT_EQ(bytewise.Escape.Params, whole.Escape.Params);
  }
}

TEST(ConsoleText, BellsStopCountingAtTheLimit) {
  VideoScreen screen;
  // The count stops at the limit, so the last five bells are dropped; it neither wraps nor starts
  // again.
  screen.ConsoleWrite(std::string(VideoScreen::BellLimit + 5, '\a'));
  EXPECT_EQ(screen.PendingBells, VideoScreen::BellLimit);
}

}  // namespace
}  // namespace cordavel::platform
