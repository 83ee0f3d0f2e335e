// Direct reads and writes of the local screen's cells, block moves, the one-line scroll that keeps
// console output above the status area, and painted boxes.
#include "screen/windows.h"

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

// Copy the cells of the rectangle, line by line, into BUFFER.
void SaveBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
               std::vector<Cell>& buffer) {
  buffer.clear();
  for (int line = top; line <= bottom; ++line) {
    for (int col = left; col <= right; ++col) {
      Cell* cell = CellAt(col, line);
      buffer.push_back(cell ? *cell : Cell{});
    }
  }
}

// Copy BUFFER back into the rectangle, line by line.
void RestoreBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
                  const std::vector<Cell>& buffer) {
  size_t next = 0;
  for (int line = top; line <= bottom; ++line) {
    for (int col = left; col <= right; ++col) {
      if (next >= buffer.size()) return;
      Cell* cell = CellAt(col, line);
      if (cell) *cell = buffer[next];
      ++next;
    }
  }
}

// Copy the rectangle so that its top-left cell lands on DEST_LEFT, DEST_TOP; source and
// destination may overlap. Without memory for the buffer nothing is moved.
void MoveBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t destLeft,
               uint8_t destTop) {
  if (right < left || bottom < top) return;
  std::vector<Cell> buffer;
  try {
    buffer.reserve(static_cast<size_t>(right - left + 1) * static_cast<size_t>(bottom - top + 1));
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
