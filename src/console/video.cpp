/*
 * Basic cell and cursor operations of the text screen; columns and lines count from 1, and lines
 * cleared or scrolled in take the current TextAttr.
 */
#include "console/video.h"

#include <algorithm>

namespace cordavel::platform {

VideoScreen::VideoScreen() {
  Cells.fill(Cell{});
}

std::string VideoScreen::Text(int line, int from, int to) const {
  std::string text;
  if (line < 1 || line > Lines) return text;
  for (int col = std::max(from, 1); col <= std::min(to, Columns); ++col) {
    text.push_back(static_cast<char>(At(col, line).Char));
  }
  return text;
}

void VideoScreen::SetCursor(int col, int line) {
  CursorColumn = std::clamp(col, 1, Columns);
  CursorLine = std::clamp(line, 1, Lines);
}

void VideoScreen::ClearToEndOfLine() {
  SetCursor(CursorColumn, CursorLine);
  for (int col = CursorColumn; col <= Columns; ++col) At(col, CursorLine) = Cell{' ', TextAttr};
}

void VideoScreen::ScrollScreen() {
  std::copy(Cells.begin() + Columns, Cells.end(), Cells.begin());
  for (int col = 1; col <= Columns; ++col) At(col, Lines) = Cell{' ', TextAttr};
}

}  // namespace cordavel::platform
