// Shows the local screen's cells on a sysop's terminal: the first frame in full, then only the
// cells that changed since the frame before, with the cursor left where the screen's cursor is.
// It makes no system calls; it only builds the bytes (ECMA-48 cursor moves and SGR colours), so
// one renderer serves each terminal that watches, for as long as it watches.
#pragma once

#include <array>
#include <string>

#include "platform/video.h"

namespace cordavel::platform {

class Renderer {
 public:
  // UTF8: the terminal takes UTF-8 (CP437 glyphs are translated); otherwise it takes the CP437
  // bytes themselves.
  explicit Renderer(bool utf8) : utf8_(utf8) {}

  // The bytes that bring the terminal up to SCREEN: the cells that changed, the bells pending on
  // the screen (which are then cleared) and the cursor. Empty when nothing changed.
  std::string Render(VideoScreen& screen);

  // Forget what the terminal shows: the next frame clears it and paints every cell.
  void Reset();

  // The bytes that hand the terminal back: attributes reset and the cursor on the line below the
  // screen. Afterwards the renderer starts afresh, as after Reset. Empty when nothing was drawn.
  std::string Leave();

 private:
  // Bring the terminal's cursor to COL, LINE, rewriting unchanged cells of SCREEN on the way
  // when that is shorter than a cursor move.
  void Reach(std::string& out, const VideoScreen& screen, int col, int line);
  // Write CELL at the terminal's cursor, which stands at COL, LINE.
  void PutCell(std::string& out, int col, int line, const Cell& cell);
  // Append the bytes for the glyph of B.
  void AppendGlyph(std::string& out, uint8_t b) const;

  bool utf8_;
  bool painted_ = false;
  // What the terminal shows in the screen's area.
  std::array<Cell, size_t{VideoScreen::Columns} * VideoScreen::Lines> shown_{};
  // Where the terminal's cursor is; column 0 after the last column was written (a terminal may
  // then stand on the last column or wait to wrap), line 0 when not known at all.
  int termCol_ = 0;
  int termLine_ = 0;
  // The attribute the terminal writes in now, -1 when not known.
  int termAttr_ = -1;
};

}  // namespace cordavel::platform
