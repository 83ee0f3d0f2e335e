#include "console/renderer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/video.h"
#include "text/cp437.h"

namespace cordavel::platform {
namespace {

// Attributes off, cursor home, screen cleared. A frame that begins with this is a full paint; the
// checks use rfind with position 0, which asks only whether the text starts so.
const std::string FullPaintStart = "\x1b[0m\x1b[H\x1b[2J";

// TEXT without its control sequences (ESC [ ... final byte).
std::string WithoutSequences(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      // Steps past ESC and '[' first, since '[' (5Bh) is itself in the final-byte range 40h-7Eh
      // and would end the scan at once.
      i += 2;
      while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
      continue;
    }
    plain.push_back(text[i]);
  }
  return plain;
}

// A screen with the cursor at home, painted once by RENDERER.
VideoScreen PaintedScreen(Renderer& renderer) {
  VideoScreen screen;
  (void)renderer.Render(screen);  // the full first frame: what the tests look at comes after
  return screen;
}

TEST(Renderer, FirstFrameClearsTheTerminalAndPaintsEveryCell) {
  VideoScreen screen;
  screen.ConsoleWrite("Hi there\r\n\x1b[1;33;44mYellow\x1b[0m\x1b[25;75Hend\x1b[H");
  Renderer renderer(false);
  std::string out = renderer.Render(screen);

  ASSERT_EQ(out.rfind(FullPaintStart, 0), 0u);
  std::string plain = WithoutSequences(out.substr(FullPaintStart.size()));
  std::string want;
  for (int line = 1; line <= VideoScreen::Lines; ++line) {
    want += screen.Text(line);
    // No line break after the last line: a line feed there would scroll the terminal.
    if (line < VideoScreen::Lines) want += "\r\n";
  }
  // Only the beginning is compared, because cursor moves such as a carriage return could follow
  // the text and are not removed by WithoutSequences.
  EXPECT_EQ(plain.substr(0, want.size()), want);
  EXPECT_NE(out.find("\x1b[0;37;40mHi there"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;33;44mYellow\x1b[0;37;40m "), std::string::npos);
  // The last line is written in full; then the cursor goes home, where the screen's is.
  EXPECT_EQ(out.substr(out.size() - 3), "\x1b[H");
}

// A frame is made by comparing the screen with the one last sent, so the second and fourth calls
// of Render here find no difference.
TEST(Renderer, UnchangedScreenSendsNothing) {
  Renderer renderer(true);
  VideoScreen screen = PaintedScreen(renderer);
  EXPECT_EQ(renderer.Render(screen), "");
  screen.At(5, 5).Char = 'x';
  (void)renderer.Render(screen);  // the change goes out; the next frame has nothing to send
  EXPECT_EQ(renderer.Render(screen), "");
}

// The moves are picked by length. With X written in column 10 the cursor is at 11: a gap of one is
// cheaper as one blank than as a sequence, but Y in column 20 is nine columns on, and ESC[9C takes
// four bytes instead of nine blanks. After column 80 the cursor may be waiting to wrap, so the
// next move begins with a carriage return.
TEST(Renderer, ChangedCellsSendOnlyTheShortestMoveAndTheCells) {
  struct Change {
    int col, line;
    char ch;
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
    int cursorCol, cursorLine;
    const char* want;
  } cases[] = {
      {"one cell far away, cursor after it", {{10, 5, 'X'}}, 11, 5, "\x1b[5;10HX"},
      {"one cell, cursor back home", {{10, 5, 'X'}}, 1, 1, "\x1b[5;10HX\x1b[H"},
      {"next to the cursor: the blank between is written again", {{2, 1, 'X'}}, 1, 1, " X\r"},
      {"at the cursor", {{1, 1, 'X'}}, 1, 1, "X\r"},
      {"back by one column", {{3, 1, 'X'}}, 3, 1, "  X\b"},
      {"further along the line", {{5, 1, 'X'}}, 1, 1, "\x1b[4CX\r"},
      {"the cursor moves alone", {}, 30, 12, "\x1b[12;30H"},
      {"the cursor moves down a line", {}, 1, 2, "\r\n"},
      {"two cells side by side", {{10, 5, 'a'}, {11, 5, 'b'}}, 12, 5, "\x1b[5;10Hab"},
      {"a one-cell gap is written again", {{10, 5, 'X'}, {12, 5, 'Y'}}, 13, 5, "\x1b[5;10HX Y"},
      {"a wide gap is skipped", {{10, 5, 'X'}, {20, 5, 'Y'}}, 21, 5, "\x1b[5;10HX\x1b[9CY"},
      {"the last column, then the next line's start",
       {{80, 3, 'X'}, {1, 4, 'Y'}},
       2,
       4,
       "\x1b[3;80HX\r\nY"},
      {"the last column, then the cursor somewhere",
       {{80, 3, 'X'}},
       80,
       3,
       "\x1b[3;80HX\r\x1b[79C"},
      {"the next line, same column", {{10, 5, 'X'}, {11, 6, 'Y'}}, 12, 6, "\x1b[5;10HX\x1b[BY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that each starts from a blank painted screen with the cursor at
    // home.
    Renderer renderer(false);
    VideoScreen screen = PaintedScreen(renderer);
    // Only the character changes, so no colour sequence may appear in the frame.
    for (const Change& change : c.changes) screen.At(change.col, change.line).Char = change.ch;
    screen.SetCursor(c.cursorCol, c.cursorLine);
    EXPECT_EQ(renderer.Render(screen), c.want);
  }
}

// In an attribute byte bits 0-2 are the foreground, bit 3 bright, bits 4-6 the background and bit
// 7 blink, with colours in PC order. From the painted 07h, 1Eh is bright (1), colour 6 (33) on
// colour 1 (44). Going from 9Fh back to 07h, the reset "0;37;40" is one character shorter than
// "22;25;40".
TEST(Renderer, AttributeChangesSendOnlyWhatChanged) {
  struct Case {
    const char* name;
    std::vector<uint8_t> attrs;  // of cells 1, 2, ... on line 1, cursor after them
    const char* want;
  } cases[] = {
      {"bright yellow on blue", {0x1E}, "\x1b[1;33;44mA"},
      {"bright only", {0x0F}, "\x1b[1mA"},
      {"blink only", {0x87}, "\x1b[5mA"},
      {"red foreground", {0x04}, "\x1b[31mA"},
      {"black on light grey", {0x70}, "\x1b[30;47mA"},
      {"bright black", {0x08}, "\x1b[1;30mA"},
      {"the same attribute twice is sent once", {0x1E, 0x1E}, "\x1b[1;33;44mAB"},
      {"bright off again", {0x0F, 0x07}, "\x1b[1mA\x1b[22mB"},
      {"blink off again", {0x87, 0x07}, "\x1b[5mA\x1b[25mB"},
      {"a reset where it is shorter", {0x9F, 0x07}, "\x1b[1;5;44mA\x1b[0;37;40mB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renderer renderer(false);
    VideoScreen screen = PaintedScreen(renderer);
    int col = 1;
    for (uint8_t attr : c.attrs) {
      screen.At(col, 1) = Cell{static_cast<uint8_t>('A' + col - 1), attr};
      ++col;
    }
    screen.SetCursor(col, 1);
    EXPECT_EQ(renderer.Render(screen), c.want);
  }
}

// FFh gives the no-break space U+00A0, which counts as a glyph apart from the space at 20h and
// lies just above the control range 80h-9Fh.
TEST(Cp437, MapsEveryByteToThePcGlyph) {
  struct Case {
    uint8_t b;
    const char* utf8;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x03, "♥"}, {0x07, "•"}, {0x0C, "♀"},      {0x10, "►"},
      {0x1B, "←"}, {0x1F, "▼"}, {'A', "A"},  {0x7F, "⌂"}, {0x80, "Ç"},      {0x9B, "¢"},
      {0xB0, "░"}, {0xB3, "│"}, {0xC4, "─"}, {0xC9, "╔"}, {0xDB, "█"},      {0xE1, "ß"},
      {0xE3, "π"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.b))), c.utf8) << int(c.b);
  }

  // Apart from byte 0 (a blank, like the space), every byte has a glyph of its own, and none is
  // a character a terminal would act on.
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 gives the same blank as 20h and would fail the check for shared
  // glyphs.
  for (int b = 1; b < 256; ++b) {
    char32_t c = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " shares its glyph";
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << b << " is a control";
  }
}

// Without UTF-8 a byte goes out as it is unless a terminal could take it for a control; then a
// look-alike replaces it. So 82h becomes e, while A0h, the first byte past the C1 range, stays.
TEST(Renderer, GlyphsGoOutAsUtf8OrAsCp437Bytes) {
  struct Case {
    bool utf8;
    uint8_t b;
    std::string want;
  } cases[] = {
      {true, 0xC9, "╔"},  {true, 0x01, "☺"},  {true, 0x1B, "←"},  {false, 0xC9, "\xC9"},
      {false, 0x82, "e"}, {false, 0x1B, "<"}, {false, 0x00, " "}, {false, 0x07, "*"},
      {false, 0x7F, "^"}, {false, 0x9B, "c"}, {false, 0x9C, "L"}, {false, 0xA0, "\xA0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.b));
    Renderer renderer(c.utf8);
    VideoScreen screen = PaintedScreen(renderer);
    screen.At(1, 1).Char = c.b;
    screen.SetCursor(2, 1);
    EXPECT_EQ(renderer.Render(screen), c.want);
  }
}

TEST(Renderer, CellsNeverSendControlBytesToARawTerminal) {
  // The C0 codes, DEL, and the C1 codes 80h-9Fh, which an 8-bit terminal acts on (9Bh is CSI).
  Renderer renderer(false);
  VideoScreen screen = PaintedScreen(renderer);
  // Columns 1-32 hold 00h-1Fh, column 33 DEL and columns 34-65 80h-9Fh: 65 cells in one unbroken
  // run.
  for (int b = 0; b < 32; ++b) screen.At(b + 1, 5).Char = static_cast<uint8_t>(b);
  screen.At(33, 5).Char = 0x7F;
  for (int b = 0; b < 32; ++b) screen.At(b + 34, 5).Char = static_cast<uint8_t>(0x80 + b);
  screen.SetCursor(66, 5);
  std::string out = renderer.Render(screen);
  ASSERT_EQ(out.rfind("\x1b[5H", 0), 0u);
  std::string cells = out.substr(4);
  EXPECT_EQ(cells.size(), 65u);
  for (char c : cells) {
    auto b = static_cast<uint8_t>(c);
    EXPECT_FALSE(b < 0x20 || (b >= 0x7F && b < 0xA0)) << int(b);
  }
}

// Render rings the pending bells and sets PendingBells back to 0, so it changes the screen it is
// given; the next frame is silent.
TEST(Renderer, PendingBellsRingOnceEach) {
  Renderer renderer(true);
  VideoScreen screen = PaintedScreen(renderer);
  screen.ConsoleWrite("\a\a");
  EXPECT_EQ(renderer.Render(screen), "\a\a");
  EXPECT_EQ(screen.PendingBells, 0);
  EXPECT_EQ(renderer.Render(screen), "");
}

TEST(Renderer, ResetPaintsTheWholeScreenAgain) {
  VideoScreen screen;
  screen.ConsoleWrite("\x1b[2;3H\x1b[1;31mRed\x1b[0m and \x1b[44mblue");
  Renderer renderer(true);
  (void)renderer.Render(screen);
  screen.ConsoleWrite("\x1b[10;10Hmore");
  (void)renderer.Render(screen);
  renderer.Reset();
  std::string again = renderer.Render(screen);

  Renderer fresh(true);
  // Equal to a new renderer's first frame, so nothing remembered from before Reset may shorten the
  // output.
  EXPECT_EQ(again, fresh.Render(screen));
  EXPECT_EQ(again.rfind(FullPaintStart, 0), 0u);
}

TEST(Renderer, LeaveClearsTheStatusAreaAndPutsTheCursorBelowTheLastLineWritten) {
  Renderer never(true);
  EXPECT_EQ(never.Leave(), "");

  Renderer renderer(true);
  VideoScreen screen = PaintedScreen(renderer);
  EXPECT_EQ(renderer.Leave(), "\x1b[0m\x1b[24H\x1b[K\r\n\x1b[K\x1b[H");
  // The terminal has been handed back: a later frame paints it afresh.
  EXPECT_EQ(renderer.Render(screen).rfind(FullPaintStart, 0), 0u);
}

TEST(Renderer, CursorOffTheScreenIsShownAtItsEdge) {
  Renderer renderer(false);
  VideoScreen screen = PaintedScreen(renderer);
  // Column 500 becomes 80 and line -4 becomes 1; from home that is 79 columns to the right.
  screen.CursorColumn = 500;
  screen.CursorLine = -4;
  EXPECT_EQ(renderer.Render(screen), "\x1b[79C");
}

// A terminal of COLUMNS x ROWS as a program like xterm keeps it (a character written in the last
// column waits to wrap), that notes every byte that would scroll it, wrap a line or move the
// cursor off its edge: the renderer must never do any of these.
class StrictTerminal {
 public:
  StrictTerminal(int columns, int rows)
      : columns_(columns),
        rows_(rows),
        cells_(static_cast<size_t>(rows), std::string(columns, ' ')) {}

  // Each call must hold whole sequences: one cut off at the end is not carried over to the next
  // call. Bytes other than the controls handled here fill one cell each, so a UTF-8 glyph would
  // count as several cells.
  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        Sequence(std::string(bytes.substr(i + 2, end - i - 2)), bytes[end]);
        i = end;
      } else if (c == '\r') {
        col_ = 1;
        pending_ = false;
      } else if (c == '\n') {
        if (row_ == rows_) Faults.push_back("a line feed on the last row scrolls");
        // The fault is noted but the rows are not shifted; the cursor just stays on the last row.
        row_ = std::min(row_ + 1, rows_);
        pending_ = false;
      } else if (c == '\b') {
        col_ = std::max(col_ - 1, 1);
        pending_ = false;
      } else if (c == '\a') {
      } else {
        if (pending_) Faults.push_back("a character past the last column wraps");
        cells_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(col_ - 1)] = c;
        renditions_[static_cast<size_t>(row_ - 1)][static_cast<size_t>(col_ - 1)] = rendition_;
        if (col_ == columns_) {
          // The cursor stays in the last column until the next byte. CR, LF, a backspace or a move
          // cancels the wait; another character would be a fault.
          pending_ = true;
        } else {
          ++col_;
        }
      }
    }
  }

  // Row ROW (from 1) as shown.
  std::string Row(int row) const { return cells_[static_cast<size_t>(row - 1)]; }
  // The SGR state each character of row ROW was written in (bold, blink, foreground and
  // background digits), as a text for comparing.
  std::string Renditions(int row) const {
    std::string text;
    for (int r : renditions_[static_cast<size_t>(row - 1)]) text += std::to_string(r) + " ";
    return text;
  }
  int Col() const { return col_; }
  int Line() const { return row_; }
  std::vector<std::string> Faults;

 private:
  void Sequence(const std::string& params, char final) {
    int n = params.empty() ? 1 : std::atoi(params.c_str());
    switch (final) {
      case 'H': {
        size_t semi = params.find(';');
        // atoi stops at the ';', so "5;10" gives row 5 and, read after the ';', column 10. "24"
        // gives row 24, column 1, and no parameters give home.
        int row = params.empty() ? 1 : std::atoi(params.c_str());
        int col = semi == std::string::npos ? 1 : std::atoi(params.c_str() + semi + 1);
        Move(col, row);
        break;
      }
      case 'A':
        Move(col_, row_ - n);
        break;
      case 'B':
        Move(col_, row_ + n);
        break;
      case 'C':
        Move(col_ + n, row_);
        break;
      case 'D':
        Move(col_ - n, row_);
        break;
      case 'J':
        for (std::string& row : cells_) row.assign(static_cast<size_t>(columns_), ' ');
        break;
      case 'm':
        SelectRendition(params);
        break;
      case 'K':
        cells_[static_cast<size_t>(row_ - 1)].replace(
            static_cast<size_t>(col_ - 1), std::string::npos,
            static_cast<size_t>(columns_ - col_ + 1), ' ');
        break;
      default:
        break;
    }
  }
  // SGR as the renderer uses it: 0, bold 1 and 22, blink 5 and 25, colours 30-37 and 40-47.
  void SelectRendition(const std::string& params) {
    size_t at = 0;
    do {
      size_t semi = params.find(';', at);
      // An empty parameter reads as 0, so a bare ESC[m resets like ESC[0m. Without a further ';'
      // the length runs past the end and substr takes the rest.
      int n = std::atoi(params.substr(at, semi - at).c_str());
      // Each line swaps one decimal digit and keeps the others, except the reset. "1;33;44" from
      // 70 goes 1070, 1030, 1034: bold, no blink, foreground 3, background 4.
      if (n == 0) rendition_ = DefaultRendition;
      if (n == 1) rendition_ = 1000 + rendition_ % 1000;
      if (n == 22) rendition_ %= 1000;
      if (n == 5) rendition_ = rendition_ / 1000 * 1000 + 100 + rendition_ % 100;
      if (n == 25) rendition_ = rendition_ / 1000 * 1000 + rendition_ % 100;
      if (n >= 30 && n <= 37) rendition_ = rendition_ / 100 * 100 + (n - 30) * 10 + rendition_ % 10;
      if (n >= 40 && n <= 47) rendition_ = rendition_ / 10 * 10 + (n - 40);
      at = semi == std::string::npos ? semi : semi + 1;
    } while (at != std::string::npos);
  }

  void Move(int col, int row) {
    if (col < 1 || col > columns_ || row < 1 || row > rows_) {
      // The clamping below would hide the mistake, so it is noted first.
      Faults.push_back("the cursor moves off the terminal");
    }
    col_ = std::clamp(col, 1, columns_);
    row_ = std::clamp(row, 1, rows_);
    pending_ = false;
  }

  // A rendition as decimal digits: bold, blink, foreground, background.
  static constexpr int DefaultRendition = 70;

  int columns_;
  int rows_;
  std::vector<std::string> cells_;
  // Its sizes come from rows_ and columns_, which must therefore stay declared before it. A cell
  // not yet written holds 0, which differs from the 70 of default colours.
  std::vector<std::vector<int>> renditions_{static_cast<size_t>(rows_),
                                            std::vector<int>(static_cast<size_t>(columns_), 0)};
  int rendition_ = DefaultRendition;
  int col_ = 1;
  int row_ = 1;
  bool pending_ = false;
};

// A screen whose every line says which it is, with the status area on lines 24 and 25.
VideoScreen NumberedScreen(const std::string& mark) {
  VideoScreen screen;
  for (int line = 1; line <= 23; ++line) {
    std::string text = mark + " line " + std::to_string(line) + " ";
    while (text.size() < 80) text += static_cast<char>('a' + (text.size() + line) % 26);
    screen.ConsoleWrite("\x1b[" + std::to_string(line) + ";1H" + text);
  }
  screen.ConsoleWrite("\x1b[24;1H\x1b[30;47mJohn Smith of Springfield at 2400 baud");
  screen.ConsoleWrite("\x1b[25;1H [Alt-C] Chat  [Alt-X] Punt User\x1b[0m\x1b[12;5H");
  return screen;
}

// The status area of a numbered screen (with CLOCK, 12:00 at the end of line 25) folded into one
// row of COLUMNS: its runs of text as many as fit whole, two blanks apart (the first cut when it
// alone is too long).
std::string FoldedStatus(int columns, bool clock) {
  std::string folded;
  for (const char* run : {"John Smith of Springfield at 2400 baud", "[Alt-C] Chat",
                          "[Alt-X] Punt User", clock ? "12:00" : ""}) {
    if (*run == '\0') break;
    std::string next = folded.empty() ? run : folded + "  " + run;
    if (static_cast<int>(next.size()) > columns) {
      if (folded.empty()) folded = next.substr(0, static_cast<size_t>(columns));
      break;
    }
    folded = next;
  }
  return folded + std::string(static_cast<size_t>(columns) - folded.size(), ' ');
}

// What terminal row ROW of a COLUMNS x ROWS terminal must show for SCREEN (its cursor on one of
// the top lines), the later numbered screen.
std::string WantedRow(const VideoScreen& screen, int columns, int rows, int row) {
  int shownColumns = std::min(columns, 80);
  int shownRows = std::min(rows, 25);
  if (row > shownRows) return std::string(static_cast<size_t>(columns), ' ');
  std::string tail(static_cast<size_t>(columns - shownColumns), ' ');
  if (shownRows == 25 || row < shownRows || rows == 1) {
    return screen.Text(row, 1, shownColumns) + tail;
  }
  return FoldedStatus(shownColumns, screen.Text(25).find("12:00") != std::string::npos) + tail;
}

TEST(Renderer, ShowsTheScreenAtAnyTerminalSizeWithoutEverScrolling) {
  struct Size {
    int columns;
    int rows;
  } sizes[] = {{80, 25}, {100, 40}, {80, 24}, {60, 20}, {79, 25}, {80, 3}, {30, 2}, {12, 1}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Renderer renderer(SysopCharset::Ascii);
    renderer.SetWindow(size.columns, size.rows);
    StrictTerminal terminal(size.columns, size.rows);
    VideoScreen screen = NumberedScreen("first");
    terminal.Feed(renderer.Render(screen));
    // A second frame that changes every line, then one that changes a few cells.
    VideoScreen later = NumberedScreen("later");
    terminal.Feed(renderer.Render(later));
    later.ConsoleWrite("\x1b[2;40Hchanged\x1b[25;70H12:00\x1b[1;1H");
    terminal.Feed(renderer.Render(later));
    EXPECT_EQ(terminal.Line(), 1);
    EXPECT_EQ(terminal.Faults, std::vector<std::string>{});
    for (int row = 1; row <= size.rows; ++row) {
      EXPECT_EQ(terminal.Row(row), WantedRow(later, size.columns, size.rows, row)) << row;
    }
  }
}

TEST(Renderer, BelowTwentyFourRowsTheRowsShownFollowTheCursor) {
  Renderer renderer(SysopCharset::Ascii);
  renderer.SetWindow(80, 10);
  StrictTerminal terminal(80, 10);
  VideoScreen screen = NumberedScreen("typed");
  struct Step {
    int cursorLine;
    int firstLine;  // the screen line on the terminal's first row
  } steps[] = {{3, 1}, {9, 1}, {10, 2}, {23, 15}, {20, 12}, {25, 15}, {1, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE("cursor on line " + std::to_string(step.cursorLine));
    screen.SetCursor(7, step.cursorLine);
    terminal.Feed(renderer.Render(screen));
    EXPECT_EQ(terminal.Faults, std::vector<std::string>{});
    for (int row = 1; row <= 9; ++row) {
      EXPECT_EQ(terminal.Row(row), screen.Text(step.firstLine + row - 1)) << row;
    }
    EXPECT_EQ(terminal.Row(10), FoldedStatus(80, false));
    // The cursor where it is typed on; on the status area's lines, at the end of the rows shown.
    EXPECT_EQ(terminal.Line(), std::min(step.cursorLine, 23) - step.firstLine + 1);
    EXPECT_EQ(terminal.Col(), 7);
  }
}

TEST(Renderer, FramesOfOnlyTheChangedCellsShowWhatAFullPaintShows) {
  // Each case is written to the console piece by piece, with a frame after every piece.
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a line that wraps at column 80",
       {"\x1b[10;70H\x1b[1;33mwraps here->", "and goes on", "\x1b[0m plain"}},
      {"escape sequences split across writes",
       {"\x1b[1;3", "4mcyan", "\x1b", "[44m on blue", "\x1b[", "0m\x1b[5", ";1Hback"}},
      {"tabs and bells", {"a\tb\tc\a", "\x1b[1;31m\td\a\a", "\r\te"}},
      {"cursor moves between runs of changes",
       {"\x1b[5;70Hxx\x1b[2Ayy\x1b[10Dzz", "\x1b[5;72Hq\x1b[5;74Hr", "\x1b[s\x1b[1;1H!\x1b[u+"}},
      {"a scroll of the whole screen", {std::string(30, '\n'), "\x1b[1;32mlast\r\nlines\r\n"}},
      {"clears, erases and reverse video",
       {"\x1b[41m\x1b[2J", "\x1b[3;3Hred\x1b[K", "\x1b[7mreverse\x1b[0m", "\x1b[2J"}},
      {"every glyph", {}},
  };
  for (int b = 0; b < 256; b += 32) {
    std::string glyphs;
    for (int i = b; i < b + 32; ++i) glyphs.push_back(static_cast<char>(i == 27 ? 1 : i));
    cases[6].pieces.push_back("\x1b[" + std::to_string(b / 32 + 1) + ";1H" + glyphs);
  }
  struct Size {
    int columns;
    int rows;
  } sizes[] = {{80, 25}, {100, 40}, {60, 20}, {80, 24}, {70, 10}};
  for (const Case& c : cases) {
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.columns) + "x" +
                   std::to_string(size.rows));
      Renderer renderer(SysopCharset::Cp437);
      renderer.SetWindow(size.columns, size.rows);
      StrictTerminal terminal(size.columns, size.rows);
      VideoScreen screen = NumberedScreen("tricky");
      terminal.Feed(renderer.Render(screen));
      int piece = 0;
      for (const std::string& text : c.pieces) {
        SCOPED_TRACE("after piece " + std::to_string(++piece));
        screen.ConsoleWrite(text);
        // The status area is painted straight into the cells, as the door does.
        std::string clock = std::to_string(10 + piece) + ":00";
        for (size_t i = 0; i < clock.size(); ++i) {
          screen.At(70 + static_cast<int>(i), 25) = Cell{static_cast<uint8_t>(clock[i]), 0x70};
        }
        terminal.Feed(renderer.Render(screen));
        Renderer fresh(SysopCharset::Cp437);
        fresh.SetWindow(size.columns, size.rows);
        StrictTerminal painted(size.columns, size.rows);
        VideoScreen copy = screen;
        painted.Feed(fresh.Render(copy));
        EXPECT_EQ(terminal.Faults, std::vector<std::string>{});
        for (int row = 1; row <= size.rows; ++row) {
          EXPECT_EQ(terminal.Row(row), painted.Row(row)) << row;
          EXPECT_EQ(terminal.Renditions(row), painted.Renditions(row)) << row;
        }
        EXPECT_EQ(terminal.Col(), painted.Col());
        EXPECT_EQ(terminal.Line(), painted.Line());
      }
    }
  }
}

TEST(Renderer, AChangeOfSizeRepaintsInFullAndTheSameSizeChangesNothing) {
  Renderer renderer(SysopCharset::Ascii);
  renderer.SetWindow(80, 25);
  VideoScreen screen = NumberedScreen("one");
  (void)renderer.Render(screen);  // the first frame; the test looks at the next one
  // Setting the size it already has must not throw away what was sent.
  renderer.SetWindow(80, 25);
  EXPECT_EQ(renderer.Render(screen), "");

  // 80x25, then 60x20, then back: each time a full paint, and the terminal shows it all again.
  for (auto [columns, rows] : {std::pair{60, 20}, std::pair{80, 25}}) {
    renderer.SetWindow(columns, rows);
    std::string out = renderer.Render(screen);
    EXPECT_EQ(out.rfind(FullPaintStart, 0), 0u);
    StrictTerminal terminal(columns, rows);
    terminal.Feed(out);
    EXPECT_EQ(terminal.Faults, std::vector<std::string>{});
    for (int row = 1; row <= rows; ++row) {
      EXPECT_EQ(terminal.Row(row), WantedRow(screen, columns, rows, row)) << row;
    }
  }
  // A size not known (0) is taken as 80x25.
  renderer.SetWindow(0, 0);
  // This terminal is blank, so row 25 can match only if the frame paints it again, although the
  // size shown stays 80x25.
  StrictTerminal terminal(80, 25);
  terminal.Feed(renderer.Render(screen));
  EXPECT_EQ(terminal.Row(25), screen.Text(25));
}

TEST(Renderer, LeavesTheLastLinesWrittenInViewWithTheCursorBelowThemAndNoStatusArea) {
  struct Case {
    int columns;
    int rows;
    int cursorColumn;
    int cursorLine;
    int lastLine;  // the screen line shown on the row above the cursor
    int cursorRow;
    int keptThrough;  // the last row below the cursor that keeps its line (0: it is cleared)
  } cases[] = {
      {80, 25, 1, 12, 11, 12, 23},   // the cursor at a line's start: the line above was the last
      {80, 25, 5, 12, 12, 13, 23},   // text before the cursor: its own line was
      {100, 40, 1, 24, 23, 24, 23},  // a cursor in the status area counts as below line 23
      {60, 20, 1, 12, 11, 12, 19},   // the folded status row goes, the lines stay
      {80, 24, 5, 23, 23, 24, 23},   // the status row goes, and the cursor stands there
      {60, 10, 1, 23, 22, 10, 0},    // a small terminal shows the last nine lines, up to line 22
      {40, 3, 1, 2, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " cursor " +
                 std::to_string(c.cursorColumn) + "," + std::to_string(c.cursorLine));
    Renderer renderer(SysopCharset::Ascii);
    renderer.SetWindow(c.columns, c.rows);
    StrictTerminal terminal(c.columns, c.rows);
    VideoScreen screen = NumberedScreen("end");
    screen.SetCursor(c.cursorColumn, c.cursorLine);
    terminal.Feed(renderer.Render(screen));
    std::string leave = renderer.Leave();
    terminal.Feed(leave);
    EXPECT_EQ(terminal.Faults, std::vector<std::string>{});
    EXPECT_TRUE(leave.starts_with("\x1b[0m"));
    EXPECT_EQ(terminal.Col(), 1);
    EXPECT_EQ(terminal.Line(), c.cursorRow);
    int shownColumns = std::min(c.columns, 80);
    std::string tail(static_cast<size_t>(c.columns - shownColumns), ' ');
    for (int row = 1; row <= c.rows; ++row) {
      int line = c.lastLine - (c.cursorRow - 1 - row);
      std::string want = row < c.cursorRow ? screen.Text(line, 1, shownColumns) + tail
                                           : std::string(static_cast<size_t>(c.columns), ' ');
      if (row >= c.cursorRow && row <= c.keptThrough) {
        want = screen.Text(row, 1, shownColumns) + tail;  // the screen's other lines stay
      }
      EXPECT_EQ(terminal.Row(row), want) << row;
    }
  }
}

TEST(Renderer, AnAsciiTerminalGetsSevenBitLookAlikes) {
  Renderer renderer(SysopCharset::Ascii);
  VideoScreen screen;
  for (int b = 0; b < 256; ++b) screen.At(b % 80 + 1, b / 80 + 1).Char = static_cast<uint8_t>(b);
  std::string out = renderer.Render(screen);
  for (char c : WithoutSequences(out)) {
    auto b = static_cast<uint8_t>(c);
    // CR, LF and backspace are allowed because the renderer moves the cursor with them.
    EXPECT_TRUE(b < 0x80 && (b >= 0x20 || b == '\r' || b == '\n' || b == '\b')) << int(b);
  }
  struct Case {
    uint8_t b;
    char want;
  } cases[] = {{'A', 'A'},  {0xDB, '#'}, {0xB1, '#'}, {0xC9, '+'}, {0xCD, '='}, {0xBA, '|'},
               {0xC4, '-'}, {0x82, 'e'}, {0x9C, 'L'}, {0xE1, 'B'}, {0xFF, ' '}, {0x1B, '<'}};
  for (const Case& c : cases) EXPECT_EQ(Cp437ForAsciiTerminal(c.b), c.want) << int(c.b);
}

// The character set is the part after the dot, without an @ modifier. No such part, even in "C" or
// "POSIX", means UTF-8; UTF-8 is found in either spelling; the ASCII names give Ascii; and the
// other sets here fall back to CP437 bytes.
TEST(SysopCharsetForLocale, IsUtf8UnlessTheLocaleNamesAnotherCharacterSet) {
  struct Case {
    const char* locale;
    SysopCharset want;
  } cases[] = {
      {"", SysopCharset::Utf8},
      {"C", SysopCharset::Utf8},
      {"POSIX", SysopCharset::Utf8},
      {"en_US", SysopCharset::Utf8},
      {"C.UTF-8", SysopCharset::Utf8},
      {"en_US.utf8", SysopCharset::Utf8},
      {"de_DE.UTF-8@euro", SysopCharset::Utf8},
      {"en_US.ISO-8859-1", SysopCharset::Cp437},
      {"ru_RU.KOI8-R", SysopCharset::Cp437},
      {"de_DE.ISO-8859-15@euro", SysopCharset::Cp437},
      {"C.ASCII", SysopCharset::Ascii},
      {"en_US.US-ASCII", SysopCharset::Ascii},
      {"C.ANSI_X3.4-1968", SysopCharset::Ascii},
  };
  for (const Case& c : cases) EXPECT_EQ(SysopCharsetForLocale(c.locale), c.want) << c.locale;
}

}  // namespace
}  // namespace cordavel::platform
