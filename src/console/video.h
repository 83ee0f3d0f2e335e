// The PC's text screen: 80 x 25 cells of character and attribute with a cursor. The console text
// stream writes into it through an interpreter of the escape sequences a DOS console with an ANSI
// driver understands; the local screen windows read and write its cells directly. It makes no
// system calls: a renderer shows it on the sysop's terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cordavel::platform {

struct Cell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class VideoScreen {
 public:
  static constexpr int Columns = 80;
  static constexpr int Lines = 25;
  // The longest parameter text of an escape sequence that is kept; a longer sequence is ignored.
  static constexpr size_t ParamLimit = 40;
  // Bells counted before they are sounded; more bells in between are one burst anyway.
  static constexpr int BellLimit = 1000;

  VideoScreen();

  // The cell at COL, LINE (both counted from 1).
  Cell& At(int col, int line) { return Cells[(line - 1) * Columns + (col - 1)]; }
  const Cell& At(int col, int line) const { return Cells[(line - 1) * Columns + (col - 1)]; }

  // The characters of LINE from column FROM to TO, as CP437 bytes (for tests and probes).
  std::string Text(int line, int from = 1, int to = Columns) const;

  // Put the cursor at COL, LINE (clamped to the screen).
  void SetCursor(int col, int line);

  // The console text stream: bytes interpreted as a DOS console with an ANSI driver does.
  void ConsoleWrite(std::string_view bytes);

  // The console text stream up to and with the first byte that leaves the cursor below line
  // LAST_LINE; the count of bytes written (all of them when the cursor stays on LAST_LINE or
  // above).
  size_t ConsoleWriteAbove(std::string_view bytes, int lastLine);

  // Clear from the cursor to the end of its line in the console's text attribute.
  void ClearToEndOfLine();

  // Scroll the whole screen up one line, blanking line 25 in the console's text attribute.
  void ScrollScreen();

  std::array<Cell, size_t{Columns} * Lines> Cells;
  int CursorColumn = 1;
  int CursorLine = 1;
  // The console's current text attribute (what SGR sequences select).
  uint8_t TextAttr = 0x07;
  // Bells written to the console and not yet sounded on the sysop's terminal (at most BellLimit).
  int PendingBells = 0;

  // Where the interpreter stands between bytes, so that a sequence may span several writes.
  enum class EscapeState : uint8_t {
    Text,       // ordinary bytes
    Escape,     // after ESC
    Csi,        // after ESC [, gathering parameters
    CsiIgnore,  // in a sequence too long to keep, waiting for its final byte
  };

  // State of the escape-sequence interpreter between writes.
  struct Parser {
    EscapeState State = EscapeState::Text;
    std::string Params;
    int SavedColumn = 1;
    int SavedLine = 1;
    // Reverse video is on: colours selected now land swapped (foreground as background).
    bool Reverse = false;
  } Escape;
};

// The console text stream kept above a status area, through a run of writes: each time the
// cursor leaves line LAST_LINE, lines 1 to LAST_LINE scroll up one (the new last line blank in the
// attributes of the one it follows) and the cursor comes back to LAST_LINE in its column. Lines 1
// to LAST_LINE scroll in a buffer of their own: the screen's cells have them back at Settle, which
// must come before anything else reads or writes the screen, and at the end of the run.
class ConsoleAbove {
 public:
  ConsoleAbove(VideoScreen& screen, int lastLine);
  ~ConsoleAbove();
  ConsoleAbove(const ConsoleAbove&) = delete;
  ConsoleAbove& operator=(const ConsoleAbove&) = delete;

  void Write(std::string_view bytes);
  void Settle();

 private:
  Cell* Row(int index);
  void ScrollUp();

  VideoScreen& screen_;
  int lastLine_;
  // Twice LAST_LINE lines, the scrolled ones from top_ on; top_ is -1 while the screen's own
  // cells are up to date.
  std::vector<Cell> buffer_;
  int top_ = -1;
};

}  // namespace cordavel::platform
