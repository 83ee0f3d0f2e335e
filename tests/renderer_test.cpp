#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/video.h"

namespace cordavel::platform {
namespace {

const std::string FullPaintStart = "\x1b[0m\x1b[H\x1b[2J";

// TEXT without its control sequences (ESC [ ... final byte).
std::string WithoutSequences(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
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
    if (line < VideoScreen::Lines) want += "\r\n";
  }
  EXPECT_EQ(plain.substr(0, want.size()), want);
  EXPECT_NE(out.find("\x1b[0;37;40mHi there"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;33;44mYellow\x1b[0;37;40m "), std::string::npos);
  // The last line is written in full; then the cursor goes home, where the screen's is.
  EXPECT_EQ(out.substr(out.size() - 3), "\x1b[H");
}

TEST(Renderer, UnchangedScreenSendsNothing) {
  Renderer renderer(true);
  VideoScreen screen = PaintedScreen(renderer);
  EXPECT_EQ(renderer.Render(screen), "");
  screen.At(5, 5).Char = 'x';
  (void)renderer.Render(screen);  // the change goes out; the next frame has nothing to send
  EXPECT_EQ(renderer.Render(screen), "");
}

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
    Renderer renderer(false);
    VideoScreen screen = PaintedScreen(renderer);
    for (const Change& change : c.changes) screen.At(change.col, change.line).Char = change.ch;
    screen.SetCursor(c.cursorCol, c.cursorLine);
    EXPECT_EQ(renderer.Render(screen), c.want);
  }
}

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
  for (int b = 1; b < 256; ++b) {
    char32_t c = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " shares its glyph";
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "byte " << b << " is a control";
  }
}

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
  EXPECT_EQ(again, fresh.Render(screen));
  EXPECT_EQ(again.rfind(FullPaintStart, 0), 0u);
}

TEST(Renderer, LeaveResetsAttributesAndPutsTheCursorBelowTheScreen) {
  Renderer never(true);
  EXPECT_EQ(never.Leave(), "");

  Renderer renderer(true);
  VideoScreen screen = PaintedScreen(renderer);
  EXPECT_EQ(renderer.Leave(), "\x1b[0m\x1b[25H\r\n");
  // The terminal has been handed back: a later frame paints it afresh.
  EXPECT_EQ(renderer.Render(screen).rfind(FullPaintStart, 0), 0u);
}

TEST(Renderer, CursorOffTheScreenIsShownAtItsEdge) {
  Renderer renderer(false);
  VideoScreen screen = PaintedScreen(renderer);
  screen.CursorColumn = 500;
  screen.CursorLine = -4;
  EXPECT_EQ(renderer.Render(screen), "\x1b[79C");
}

}  // namespace
}  // namespace cordavel::platform
