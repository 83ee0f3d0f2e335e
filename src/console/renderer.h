// Shows the local screen's cells on a sysop's terminal: the first frame in full, then only the
// cells that changed since the frame before, with the cursor left where the screen's cursor is.
// It makes no system calls; it only builds the bytes (ECMA-48 cursor moves and SGR colours), so
// one renderer serves each terminal that watches, for as long as it watches, at that terminal's
// own size.
//
// Layout: on a terminal of 25 rows or more the screen stands at the top left and nothing is
// written past it (a narrower one shows each line cut to its width). On one of fewer rows the
// status area (screen lines 24 and 25) folds into the last row, and the rows above it show the
// screen's lines 1 to 23, all of them at 24 rows; on fewer they follow the cursor, so that the
// line being typed on and the prompt are in view. Nothing is ever written below the last row, so
// the terminal never scrolls.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/video.h"

namespace cordavel::platform {

// What a sysop's terminal takes for the PC's glyphs.
enum class SysopCharset {
  Utf8,   // UTF-8: every glyph as its Unicode character
  Cp437,  // the CP437 bytes themselves (control codes as stand-ins)
  Ascii,  // 7-bit ASCII: look-alikes for everything above 7Eh
};

// The charset of a terminal whose locale is LOCALE (the first of LC_ALL, LC_CTYPE and LANG that
// is set, empty when none is): UTF-8 unless it names another character set explicitly
// ("en_US.ISO-8859-1" takes the CP437 bytes, "C.ASCII" ASCII look-alikes); a locale without a
// character set ("C", "POSIX", "en_US") or none at all is UTF-8, what today's terminals speak.
SysopCharset SysopCharsetForLocale(std::string_view locale);

class Renderer {
 public:
  explicit Renderer(SysopCharset charset);
  // UTF8: the terminal takes UTF-8; otherwise it takes the CP437 bytes themselves.
  explicit Renderer(bool utf8) : Renderer(utf8 ? SysopCharset::Utf8 : SysopCharset::Cp437) {}

  // The terminal's size in columns and rows (0 or less: not known, taken as 80x25). A change of
  // size repaints the terminal in full at the next frame.
  void SetWindow(int columns, int rows);

  // The bytes that bring the terminal up to SCREEN: the cells that changed, the bells pending on
  // the screen (which are then cleared) and the cursor. Empty when nothing changed.
  [[nodiscard]] std::string Render(VideoScreen& screen);

  // Forget what the terminal shows: the next frame clears it and paints every cell.
  void Reset();

  // The bytes that hand the terminal back: the status area (and a small terminal's note) cleared,
  // the last lines the console wrote in view, attributes reset and the cursor at the start of the
  // row below the last line written. Afterwards the renderer starts afresh, as after Reset. Empty
  // when nothing was drawn.
  [[nodiscard]] std::string Leave();

 private:
  // The frame the terminal should show for SCREEN, row by row.
  void Compose(const VideoScreen& screen);
  // The terminal row that shows screen line LINE, or 0 when it is not shown.
  int RowOfLine(int line) const;
  // Fold the status area (screen lines 24 and 25) of SCREEN into row ROW of the frame: the runs
  // of text of line 24 and then of line 25 (a run ends at two blanks), two blanks apart, as many
  // whole runs as the row holds; a first run too long for the row is cut.
  void FoldStatus(const VideoScreen& screen, int row);
  // Bring the terminal's cursor to COL, ROW, rewriting unchanged cells of the frame on the way
  // when that is shorter than a cursor move.
  void Reach(std::string& out, int col, int row);
  // Write the frame's cells FROM to TO of ROW, the terminal's cursor standing at FROM.
  void PutCells(std::string& out, int from, int to, int row);
  // Append the bytes for the glyph of B.
  void AppendGlyph(std::string& out, uint8_t b) const {
    const Glyph& glyph = glyphs_[b];
    out.append(glyph.Bytes, glyph.Size);
  }
  // The index of COL, ROW in a frame.
  size_t Index(int col, int row) const;

  // The bytes of one CP437 glyph in the terminal's charset (at most three in UTF-8).
  struct Glyph {
    char Bytes[3];
    uint8_t Size;
  };
  std::array<Glyph, 256> glyphs_{};
  bool painted_ = false;
  // The terminal's size as given (0: not known), and the area drawn: at most 80x25.
  int windowColumns_ = 0;
  int windowRows_ = 0;
  int columns_ = VideoScreen::Columns;
  int rows_ = VideoScreen::Lines;
  // Rows of the layout: the screen's top lines (at most 23), then the status area (2 rows, 1
  // folded, or none on a terminal of one row). FIRST_LINE_ is the screen line above the first
  // shown (0 unless the shown lines follow the cursor down).
  int topRows_ = VideoScreen::Lines - 2;
  int statusRows_ = 2;
  int firstLine_ = 0;
  // What the terminal should show now, and what it shows. A terminal that shows the screen
  // whole is compared with the screen's own cells: FRAME_ points at them while a frame is made,
  // and at WANTED_ when a smaller terminal's layout was composed there.
  std::vector<Cell> wanted_;
  std::vector<Cell> shown_;
  const Cell* frame_ = nullptr;
  // The screen as last rendered, for Leave.
  std::array<Cell, size_t{VideoScreen::Columns} * VideoScreen::Lines> lastScreen_{};
  int lastCursorColumn_ = 1;
  int lastCursorLine_ = 1;
  // Where the terminal's cursor is; column 0 after the last column was written (a terminal may
  // then stand on the last column or wait to wrap), row 0 when not known at all.
  int termCol_ = 0;
  int termRow_ = 0;
  // The attribute the terminal writes in now, -1 when not known.
  int termAttr_ = -1;
};

}  // namespace cordavel::platform
