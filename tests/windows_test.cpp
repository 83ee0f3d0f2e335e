/*
 * Checks the functions that draw, move and scroll blocks and keep the status lines, on an
 * in-memory screen of 80 columns by 25 lines. They take no screen argument and work on the
 * fixture's fake.video, while original keeps the starting picture from which the expected cells
 * are read. Loops that change the screen set it back to original before the next case. The last
 * test sends the same output down two paths on two screens and expects them to end alike, down to
 * a half-read escape sequence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "terminal/screen_blocks.h"

namespace cordavel {
namespace {

using platform::Cell;
using testing::FakePlatform;

// A screen whose every cell differs from its neighbours in character or attribute, so that a
// cell moved to the wrong place shows.
struct WindowsTest : ::testing::Test {
  WindowsTest() {
    for (int line = 1; line <= 25; ++line) {
      for (int col = 1; col <= 80; ++col) {
        // Characters run from '!' to 'z' and attributes from 3 to 81: cell (1, 1) gets '#' with 4
        // and (2, 1) gets '$' with 5. Up and to the right the character repeats, as col + line
        // stays the same, but the attribute then differs by 2 or 9.
        fake.video.At(col, line) = Cell{static_cast<uint8_t>('!' + (col + line) % 90),
                                        static_cast<uint8_t>(line * 3 + col % 7)};
      }
    }
    fake.video.SetCursor(7, 9);
    // Copied last, so that it holds the filled cells and also the cursor place that
    // ExpectCursorKept compares with.
    original = fake.video;
  }
  const Cell& Was(int col, int line) const { return original.At(col, line); }
  // Every cell outside the rectangle is as it was.
  void ExpectUntouchedOutside(int left, int top, int right, int bottom) {
    for (int line = 1; line <= 25; ++line) {
      for (int col = 1; col <= 80; ++col) {
        bool inside = col >= left && col <= right && line >= top && line <= bottom;
        if (inside) continue;
        // A fatal check ends only this helper, not the calling test, and stops at the first wrong
        // cell.
        ASSERT_EQ(fake.video.At(col, line), Was(col, line)) << col << "," << line;
      }
    }
  }
  void ExpectCursorKept() {
    EXPECT_EQ(fake.video.CursorColumn, original.CursorColumn);
    EXPECT_EQ(fake.video.CursorLine, original.CursorLine);
  }
  FakePlatform fake;
  platform::VideoScreen original;
};

TEST_F(WindowsTest, MakeAttrPutsTheBackgroundInTheHighNibble) {
  struct Case {
    uint8_t fore, back, want;
  } cases[] = {{0, 7, 0x70}, {14, 1, 0x1E}, {7, 0, 0x07}, {15, 7, 0x7F}, {0, 0, 0x00}};
  // The case lists fore before back, but the initializer has to name Back first, as Color declares
  // it. Background 1 and foreground 14 give 1 * 16 + 14 = 30, which is 0x1E.
  for (const auto& c : cases) EXPECT_EQ(MakeAttr(Color{.Back = c.back, .Fore = c.fore}), c.want);
}

TEST_F(WindowsTest, RepeatCharGivesOneCharacterForCountsAboveTheScreenWidth) {
  struct Case {
    uint8_t count;
    char ch;
    std::string want;
  } cases[] = {
      {0, ' ', ""},   {1, 'x', "x"},   {3, '-', "---"}, {80, ' ', std::string(80, ' ')},
      {81, ' ', " "}, {255, '*', "*"},
  };
  for (const auto& c : cases) EXPECT_EQ(RepeatChar(c.count, c.ch), c.want) << int(c.count);
}

TEST_F(WindowsTest, WriteAtSetsCharactersAndAttributeWithoutMovingTheCursor) {
  WriteAt(78, 3, 0x4E, "abcde");
  std::string got;
  for (auto [col, line] : {std::pair{78, 3}, {79, 3}, {80, 3}, {1, 4}, {2, 4}}) {
    EXPECT_EQ(fake.video.At(col, line).Attr, 0x4E);
    got += static_cast<char>(fake.video.At(col, line).Char);
  }
  EXPECT_EQ(got, "abcde");  // past column 80 the text runs on into the next line
  EXPECT_EQ(fake.video.At(3, 4), Was(3, 4));
  ExpectCursorKept();
}

TEST_F(WindowsTest, WritesStopAtTheLastCellOfTheScreen) {
  // Six cells are left from column 75 on, so 249 of the 255 characters are dropped; WriteCharsAt
  // then overwrites the last two.
  WriteAt(75, 25, 0x70, std::string(255, 'z'));
  WriteCharsAt(79, 25, std::string(200, 'y'));
  EXPECT_EQ(fake.video.Text(25, 75, 80), "zzzzyy");
  ExpectUntouchedOutside(75, 25, 80, 25);
  ExpectCursorKept();
  // The 0x70 given to WriteAt goes into the cells and must not become the screen's own TextAttr.
  EXPECT_EQ(fake.video.TextAttr, original.TextAttr);
}

TEST_F(WindowsTest, WriteCharsAtKeepsTheAttributes) {
  WriteCharsAt(10, 5, "hey");
  for (int col = 10; col <= 12; ++col) EXPECT_EQ(fake.video.At(col, 5).Attr, Was(col, 5).Attr);
  EXPECT_EQ(fake.video.Text(5, 10, 12), "hey");
  ExpectUntouchedOutside(10, 5, 12, 5);
  ExpectCursorKept();
}

TEST_F(WindowsTest, SaveBlockAndRestoreBlockPutTheCellsBack) {
  std::vector<Cell> saved;
  // Ten columns by six lines make 60 cells, stored without gaps, so index 10 starts the second
  // line.
  SaveBlock(5, 4, 14, 9, saved);
  EXPECT_EQ(saved.size(), 60u);
  EXPECT_EQ(saved.front(), Was(5, 4));
  EXPECT_EQ(saved[10], Was(5, 5));  // line by line
  EXPECT_EQ(saved.back(), Was(14, 9));
  // Blanks the whole screen, so the cells that come back can only be from saved.
  PaintBox(1, 1, 80, 25, Black);
  RestoreBlock(5, 4, 14, 9, saved);
  for (int line = 4; line <= 9; ++line) {
    for (int col = 5; col <= 14; ++col) EXPECT_EQ(fake.video.At(col, line), Was(col, line));
  }
  EXPECT_EQ(fake.video.At(4, 4), (Cell{' ', 0}));
  ExpectCursorKept();
}

TEST_F(WindowsTest, MoveBlockCopiesOverlappingRectanglesWhole) {
  struct Case {
    const char* name;
    int left, top, right, bottom, destLeft, destTop;
  } cases[] = {
      {"down and right, overlapping", 10, 5, 30, 15, 13, 8},
      {"up and left, overlapping", 10, 5, 30, 15, 7, 2},
      {"one line up, as a scroll", 1, 2, 80, 23, 1, 1},
      {"one line down", 1, 1, 80, 22, 1, 2},
      {"apart", 1, 1, 5, 2, 60, 20},
      {"onto itself", 3, 3, 9, 9, 3, 3},
  };
  for (const auto& c : cases) {
    fake.video = original;
    MoveBlock(c.left, c.top, c.right, c.bottom, c.destLeft, c.destTop);
    int width = c.right - c.left + 1;
    int height = c.bottom - c.top + 1;
    for (int line = 1; line <= 25; ++line) {
      for (int col = 1; col <= 80; ++col) {
        int dx = col - c.destLeft;
        int dy = line - c.destTop;
        bool inDest = dx >= 0 && dx < width && dy >= 0 && dy < height;
        // In the first case the cell at (30, 15) has dx 17 and dy 7 and must hold what stood at
        // (27, 12). That source cell lies in the destination too, so a plain copy from the top
        // left would overwrite it before reading it.
        const Cell& want = inDest ? Was(c.left + dx, c.top + dy) : Was(col, line);
        ASSERT_EQ(fake.video.At(col, line), want) << c.name << " at " << col << "," << line;
      }
    }
    ExpectCursorKept();
  }
}

// Rectangles that run past column 80 (on into the next line, as video memory runs), past the
// screen's last cell, or whose copy back wraps at 255: moved as a copy through a buffer of the
// whole rectangle moves them, cell by cell.
TEST_F(WindowsTest, MoveBlockOffTheScreenMovesAsCellByCellThroughABuffer) {
  struct Case {
    const char* name;
    int left, top, right, bottom, destLeft, destTop;
  } cases[] = {
      {"rows wider than the screen, overlapping", 1, 2, 200, 6, 1, 1},
      {"rows running on into the next line", 70, 3, 90, 8, 75, 4},
      {"source past the last cell", 1, 20, 80, 30, 1, 1},
      {"destination past the last cell", 1, 1, 80, 10, 1, 20},
      {"destination's right edge past 255", 1, 1, 80, 3, 200, 1},
      {"destination's bottom edge past 255", 1, 1, 10, 30, 1, 240},
  };
  constexpr int Cells = 80 * 25;
  for (const auto& c : cases) {
    fake.video = original;
    MoveBlock(c.left, c.top, c.right, c.bottom, c.destLeft, c.destTop);
    std::vector<Cell> buffer;
    for (int line = c.top; line <= c.bottom; ++line) {
      for (int col = c.left; col <= c.right; ++col) {
        int offset = (line - 1) * 80 + col - 1;
        buffer.push_back(offset < Cells ? original.Cells[static_cast<size_t>(offset)] : Cell{});
      }
    }
    platform::VideoScreen want = original;
    // The far edges are cut to one byte. 80 columns from column 200 end at 279, which becomes 23,
    // so the loop from 200 to 23 never runs and the screen is expected unchanged. In the same way
    // 240 + 29 = 269 becomes 13.
    auto destRight = static_cast<uint8_t>(c.destLeft + c.right - c.left);
    auto destBottom = static_cast<uint8_t>(c.destTop + c.bottom - c.top);
    size_t next = 0;
    for (int line = c.destTop; line <= destBottom; ++line) {
      // next also advances over cells that fall past the screen, so the later ones stay in step.
      // Rows wider than 80 overlap each other here, and the later row wins.
      for (int col = c.destLeft; col <= destRight && next < buffer.size(); ++col, ++next) {
        int offset = (line - 1) * 80 + col - 1;
        if (offset < Cells) want.Cells[static_cast<size_t>(offset)] = buffer[next];
      }
    }
    for (int i = 0; i < Cells; ++i) {
      ASSERT_EQ(fake.video.Cells[static_cast<size_t>(i)], want.Cells[static_cast<size_t>(i)])
          << c.name << " at cell " << i;
    }
  }
}

TEST_F(WindowsTest, ScrollUpBlanksTheLastLineInItsOwnColours) {
  ScrollUp(5, 3, 20, 10);
  for (int line = 3; line <= 9; ++line) {
    for (int col = 5; col <= 20; ++col) {
      ASSERT_EQ(fake.video.At(col, line), Was(col, line + 1)) << col << "," << line;
    }
  }
  for (int col = 5; col <= 20; ++col) {
    // Each blank keeps the attribute its own cell had before the scroll, which at column 5 is 30 +
    // 5 = 35, not the one from the line above or one colour for the whole line.
    EXPECT_EQ(fake.video.At(col, 10), (Cell{' ', Was(col, 10).Attr})) << col;
  }
  ExpectUntouchedOutside(5, 3, 20, 10);
  ExpectCursorKept();
}

TEST_F(WindowsTest, PaintBoxBlanksExactlyTheRectangle) {
  struct Case {
    int left, top, right, bottom;
    uint8_t fore, back;
  } cases[] = {
      {1, 24, 80, 25, 0, 7},  // the status area: two lines, no inner ones
      {2, 2, 30, 10, 14, 1},  // border and inner lines
      {10, 5, 12, 5, 15, 4},  // a single line
      {3, 3, 3, 8, 2, 0},     // a single column
      {40, 12, 40, 12, 1, 6},
  };
  for (const auto& c : cases) {
    fake.video = original;
    PaintBox(c.left, c.top, c.right, c.bottom, Color{.Back = c.back, .Fore = c.fore});
    Cell blank{' ', MakeAttr(Color{.Back = c.back, .Fore = c.fore})};
    for (int line = c.top; line <= c.bottom; ++line) {
      for (int col = c.left; col <= c.right; ++col) {
        ASSERT_EQ(fake.video.At(col, line), blank) << col << "," << line;
      }
    }
    ExpectUntouchedOutside(c.left, c.top, c.right, c.bottom);
    ExpectCursorKept();
  }
}

TEST_F(WindowsTest, KeepStatusLineDoesNothingAboveLine24) {
  for (auto [col, line] : {std::pair{1, 1}, {80, 23}, {1, 23}, {40, 12}}) {
    fake.video = original;
    fake.video.SetCursor(col, line);
    KeepStatusLine();
    EXPECT_EQ(fake.video.Cells, original.Cells);
    EXPECT_EQ(fake.video.CursorColumn, col);
    EXPECT_EQ(fake.video.CursorLine, line);
  }
}

TEST_F(WindowsTest, KeepStatusLineScrollsLines1To23OnceAndSparesTheStatusArea) {
  struct Case {
    const char* name;
    int col, line;
  } cases[] = {
      {"a line ended on line 23", 1, 24},
      {"text ended on line 24 in column 10", 10, 24},
      {"cursor on line 25", 33, 25},
      {"cursor at the very end", 80, 25},
  };
  for (const auto& c : cases) {
    fake.video = original;
    fake.video.SetCursor(c.col, c.line);
    KeepStatusLine();
    for (int line = 1; line <= 22; ++line) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(fake.video.At(col, line), Was(col, line + 1))
            << c.name << " " << col << "," << line;
      }
    }
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(fake.video.At(col, 23), (Cell{' ', Was(col, 23).Attr})) << c.name << " " << col;
    }
    ExpectUntouchedOutside(1, 1, 80, 23);
    EXPECT_EQ(fake.video.CursorColumn, c.col) << c.name;
    EXPECT_EQ(fake.video.CursorLine, 23) << c.name;
  }
}

TEST_F(WindowsTest, AfterALineEndOnLine23TheNextTextStartsOnLine23) {
  fake.video.SetCursor(1, 23);
  fake.video.ConsoleWrite("last\r\n");
  ASSERT_EQ(fake.video.CursorLine, 24);
  KeepStatusLine();
  fake.video.ConsoleWrite("next");
  EXPECT_EQ(fake.video.Text(22, 1, 4), "last");
  EXPECT_EQ(fake.video.Text(23, 1, 4), "next");
  EXPECT_EQ(fake.video.CursorColumn, 5);
  EXPECT_EQ(fake.video.CursorLine, 23);
  ExpectUntouchedOutside(1, 1, 80, 23);
}

// The console kept above the status area one byte at a time through KeepStatusLine, the way the
// door's other output keeps it.
void KeepAboveByteByByte(platform::VideoScreen& video, std::string_view text) {
  // KeepStatusLine takes no screen and works on the fake's, so video has to be fake.video. The
  // cursor is looked at after each byte, so a scroll is done before the next byte is written.
  for (size_t i = 0; i < text.size(); ++i) {
    video.ConsoleWriteAbove(text.substr(i, 1), 23);
    if (video.CursorLine > 23) {
      int col = video.CursorColumn;
      KeepStatusLine();
      video.SetCursor(col, 23);
    }
  }
}

// Numbered lines "L<from>" to "L<to>", each with its line end, of growing lengths.
std::string Lines(int from, int to) {
  std::string text;
  // The n % 90 dots make some lines wrap: L77 fills exactly 80 columns, L78 runs one over, and L90
  // has no dots.
  for (int n = from; n <= to; ++n)
    text += "L" + std::to_string(n) + std::string(static_cast<size_t>(n % 90), '.') + "\r\n";
  return text;
}

TEST_F(WindowsTest, ConsoleAboveGivesTheScreenThatKeepStatusLineGivesByteByByte) {
  // A marker among the writes, not sent to either screen: it makes the second path alone call
  // Settle, which must not change the result.
  const std::string Settle = "<settle>";
  // The writes are listed as they are cut up, since a sequence may end in a later write than it
  // began in. The literal with the bell is split after \x07 because a hex escape takes in the hex
  // digits that follow, and the c would become part of it.
  struct Case {
    const char* name;
    int col, line;
    std::vector<std::string> writes;
  } cases[] = {
      {"lines past the bottom", 1, 1, {Lines(1, 40)}},
      {"enough lines to go round the buffer several times", 1, 20, {Lines(1, 200)}},
      {"a run wrapping at column 80 on line 23", 1, 23, {std::string(200, 'x')}},
      {"exactly 80 characters and a line end", 1, 23, {std::string(80, 'y') + "\r\n" + "z"}},
      {"a run ending in column 80", 75, 23, {"abcdef", "g"}},
      {"sequences split across writes",
       1,
       22,
       {"\x1b", "[1;3", "1mred\r\n", "\x1b[", "0;32", "m", "green\r\n" + Lines(1, 30)}},
      {"an escape open as the cursor leaves line 23", 1, 24, {"\x1b", "[31mA\r\nB"}},
      {"an open sequence at a scroll", 1, 24, {"\x1b[3", "1mA"}},
      {"tabs, bells and backspaces",
       1,
       1,
       {"a\tb\t\x07"
        "c\b\bd\r\n" +
        Lines(1, 25) + std::string(77, 'w') + "\t\tq\b\b\b\x07\r\n"}},
      {"cursor moves among the scrolled lines",
       1,
       1,
       {Lines(1, 30), "\x1b[5Aup\x1b[3Bdown\x1b[10;20Hhome\x1b[C\x1b[2D!", Lines(31, 35),
        "\x1b[24;1Hstatus", "\x1b[25;80HZ", "\x1b[1;1H\x1b[99B", Lines(36, 40)}},
      {"erasing the display and the line",
       1,
       1,
       {Lines(1, 30), "\x1b[44m\x1b[2J", Lines(31, 60), "half\x1b[K", "\x1b[1K\r\n"}},
      {"saved cursor across scrolls", 1, 1, {"\x1b[s", Lines(1, 30), "\x1b[uback", Lines(1, 3)}},
      {"reverse video and concealed text",
       1,
       1,
       {"\x1b[7m\x1b[31;42mrev\r\n\x1b[8mhid\x1b[0m\r\n", Lines(1, 30)}},
      {"glyphs of every kind", 1, 23, {"\x01\x02\x7f\x80\xff\x1f" + std::string(100, '\xb3')}},
      {"a cursor starting on line 25", 10, 25, {"abc", "\r\ndef"}},
      {"settled between writes",
       1,
       1,
       {Lines(1, 30), Settle, Lines(31, 33), Settle, Settle, "tail", Lines(1, 50)}},
      {"an unknown and an overlong sequence",
       1,
       1,
       {Lines(1, 24), "\x1b(B\x1b[?25l\x1b[" + std::string(60, '1') + "mx\r\n", Lines(1, 5)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.video = original;
    fake.video.SetCursor(c.col, c.line);
    // Copied after the cursor is set, so both paths start from the same cells, cursor and escape
    // state.
    platform::VideoScreen fast = fake.video;
    {
      // The inner block destroys the console before the screens are compared, so fast is not read
      // while the console still works on it.
      platform::ConsoleAbove console(fast, 23);
      for (const std::string& bytes : c.writes) {
        if (bytes == Settle) {
          console.Settle();
          continue;
        }
        KeepAboveByteByByte(fake.video, bytes);
        console.Write(bytes);
      }
    }
    for (int line = 1; line <= 25; ++line) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(fast.At(col, line), fake.video.At(col, line)) << col << "," << line;
      }
    }
    EXPECT_EQ(fast.CursorColumn, fake.video.CursorColumn);
    EXPECT_EQ(fast.CursorLine, fake.video.CursorLine);
    EXPECT_EQ(fast.TextAttr, fake.video.TextAttr);
    // Equal cells are not enough: a pending bell, an open sequence, the saved cursor or reverse
    // video would show only in later output.
    EXPECT_EQ(fast.PendingBells, fake.video.PendingBells);
    EXPECT_EQ(fast.Escape.State, fake.video.Escape.State);
    EXPECT_EQ(fast.Escape.Params, fake.video.Escape.Params);
    EXPECT_EQ(fast.Escape.SavedColumn, fake.video.Escape.SavedColumn);
    EXPECT_EQ(fast.Escape.SavedLine, fake.video.Escape.SavedLine);
    EXPECT_EQ(fast.Escape.Reverse, fake.video.Escape.Reverse);
  }
}

}  // namespace
}  // namespace cordavel
