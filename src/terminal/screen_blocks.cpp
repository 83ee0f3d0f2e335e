// Direct reads and writes of the local screen's cells, block moves, the one-line scroll that keeps
// console output above the status area, and painted boxes.
#include "terminal/screen_blocks.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace cordavel {

namespace {

using platform::Cell;
using platform::VideoScreen;

constexpr int ScreenCells = VideoScreen::Columns * VideoScreen::Lines;

// The cell at column COL and line LINE, found as video memory finds it: lines one after the
// other, so a column past 80 runs on into the next line. Null past the screen's cells, which are
// never written outside of.
Cell* CellAt(int col, int line) {
  VideoScreen* video = platform::Sys().Video;
  if (!video) return nullptr;
  int offset = (line - 1) * VideoScreen::Columns + (col - 1);
  if (offset < 0 || offset >= ScreenCells) return nullptr;
  return &video->Cells[static_cast<size_t>(offset)];
}

}  // namespace

// The attribute byte of COLOR's foreground on its background; the local screen does not blink.
uint8_t MakeAttr(Color color) {
  return static_cast<uint8_t>(color.Back * 16 + color.Fore);
}

// COUNT copies of CH; a count above a screen width gives a single CH.
std::string RepeatChar(uint8_t count, char ch) {
  if (count > VideoScreen::Columns) return std::string(1, ch);
  return std::string(count, ch);
}

// Write TEXT into the cells from COL, LINE, all in ATTR.
void WriteAt(uint8_t col, uint8_t line, uint8_t attr, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    Cell* cell = CellAt(col + static_cast<int>(i), line);
    if (!cell) return;
    *cell = Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

// Write the characters of TEXT into the cells from COL, LINE, keeping their attributes.
void WriteCharsAt(uint8_t col, uint8_t line, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    Cell* cell = CellAt(col + static_cast<int>(i), line);
    if (!cell) return;
    cell->Char = static_cast<uint8_t>(text[i]);
  }
}

// The screen's cells from OFFSET on, COUNT of them, as far as they lie on the screen: the first
// one on the screen and how many follow it there (cells before the screen's first are skipped).
struct Span {
  int Skipped = 0;  // cells before the first cell on the screen
  int First = 0;    // offset of the first cell on the screen
  int Count = 0;    // cells on the screen
};

Span SpanAt(int offset, int count) {
  Span span;
  if (offset < 0) {
    span.Skipped = std::min(-offset, count);
    count -= span.Skipped;
    offset = 0;
  }
  span.First = offset;
  span.Count = std::max(0, std::min(count, ScreenCells - offset));
  return span;
}

// The offset of column COL on LINE, as CellAt counts it.
int OffsetOf(int col, int line) {
  return (line - 1) * VideoScreen::Columns + (col - 1);
}

// Copy the cells of the rectangle, line by line, into BUFFER.
void SaveBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
               std::vector<Cell>& buffer) {
  buffer.clear();
  VideoScreen* video = platform::Sys().Video;
  if (right < left || bottom < top) return;
  int width = right - left + 1;
  buffer.reserve(static_cast<size_t>(width) * static_cast<size_t>(bottom - top + 1));
  for (int line = top; line <= bottom; ++line) {
    Span span = video ? SpanAt(OffsetOf(left, line), width) : Span{width, 0, 0};
    buffer.resize(buffer.size() + static_cast<size_t>(span.Skipped));
    const Cell* from = video ? video->Cells.data() + span.First : nullptr;
    if (span.Count > 0) buffer.insert(buffer.end(), from, from + span.Count);
    buffer.resize(buffer.size() + static_cast<size_t>(width - span.Skipped - span.Count));
  }
}

// Copy BUFFER back into the rectangle, line by line.
void RestoreBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
                  const std::vector<Cell>& buffer) {
  VideoScreen* video = platform::Sys().Video;
  if (!video || right < left) return;
  int width = right - left + 1;
  size_t next = 0;
  for (int line = top; line <= bottom && next < buffer.size(); ++line) {
    int taken =
        static_cast<int>(std::min<size_t>(static_cast<size_t>(width), buffer.size() - next));
    Span span = SpanAt(OffsetOf(left, line), taken);
    std::copy_n(
        buffer.begin() + static_cast<std::ptrdiff_t>(next + static_cast<size_t>(span.Skipped)),
        span.Count, video->Cells.begin() + span.First);
    next += static_cast<size_t>(taken);
  }
}

// Copy the rectangle so that its top-left cell lands on DEST_LEFT, DEST_TOP; source and
// destination may overlap. Without memory for the buffer nothing is moved.
void MoveBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t destLeft,
               uint8_t destTop) {
  if (right < left || bottom < top) return;
  VideoScreen* video = platform::Sys().Video;
  int width = right - left + 1;
  int height = bottom - top + 1;
  int from = OffsetOf(left, top);
  int to = OffsetOf(destLeft, destTop);
  int lastFrom = OffsetOf(right, bottom);
  int lastTo = to + (lastFrom - from);
  // A destination whose right or bottom edge passes 255 wraps round in the buffer's copy back:
  // only the buffer's way gives that.
  bool edgesFit = destLeft + (right - left) <= 255 && destTop + (bottom - top) <= 255;
  if (video && edgesFit && width <= VideoScreen::Columns && from >= 0 && to >= 0 &&
      lastFrom < ScreenCells && lastTo < ScreenCells) {
    // Rows no wider than the screen, all on it: whole rows move at once, in the order that never
    // writes over a row still to be read.
    Cell* cells = video->Cells.data();
    auto moveRow = [&](int row) {
      int rowFrom = from + row * VideoScreen::Columns;
      int rowTo = to + row * VideoScreen::Columns;
      std::memmove(cells + rowTo, cells + rowFrom, static_cast<size_t>(width) * sizeof(Cell));
    };
    if (to <= from) {
      for (int row = 0; row < height; ++row) moveRow(row);
    } else {
      for (int row = height - 1; row >= 0; --row) moveRow(row);
    }
    return;
  }
  std::vector<Cell> buffer;
  try {
    buffer.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return;
  }
  SaveBlock(left, top, right, bottom, buffer);
  RestoreBlock(destLeft, destTop, static_cast<uint8_t>(destLeft + right - left),
               static_cast<uint8_t>(destTop + bottom - top), buffer);
}

// Move lines TOP + 1 to BOTTOM of the region up one line and blank line BOTTOM, which keeps its
// attributes.
void ScrollUp(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  MoveBlock(left, top + 1, right, bottom, left, top);
  WriteCharsAt(left, bottom, RepeatChar(static_cast<uint8_t>(right - left + 1), ' '));
}

// Paint the rectangle with blanks in the attribute of COLOR: the border first, then the inner
// lines.
void PaintBox(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, Color color) {
  Cell blank{' ', MakeAttr(color)};
  auto paint = [&](int col, int line) {
    if (Cell* cell = CellAt(col, line)) *cell = blank;
  };
  if (right < left || bottom < top) return;
  for (int col = left; col <= right; ++col) paint(col, top);
  for (int line = top + 1; line < bottom; ++line) {
    paint(left, line);
    paint(right, line);
  }
  for (int col = left; col <= right; ++col) paint(col, bottom);
  for (int line = top + 1; line < bottom; ++line) {
    for (int col = left + 1; col < right; ++col) paint(col, line);
  }
}

// Keep the console cursor above the status area: from line 24 or below, scroll lines 1 to 23 and
// bring the cursor back to line 23 in the same column.
void KeepStatusLine() {
  VideoScreen* video = platform::Sys().Video;
  if (!video) return;
  int col = video->CursorColumn;
  int line = video->CursorLine;
  if (line <= 23) return;
  ScrollUp(1, 1, 80, 23);
  // A line end written on line 23 only moves the cursor to line 24: it neither writes a cell nor
  // scrolls the screen.
  video->SetCursor(1, 23);
  video->ConsoleWrite("\r\n");
  video->SetCursor(col, 23);
}

}  // namespace cordavel
