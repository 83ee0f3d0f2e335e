// The caller's screen as the door's bytes leave it: the column the cursor stands in, the rows it
// has gone down since the last clear, and whether a line has just filled the last column.
//
// A terminal that wraps the moment the 80th column is written (the PC console, SyncTERM) stands
// at the start of the next row after a full line, where a terminal that wraps on the next
// character (xterm) still stands in the 80th column. The CR LF the door sends after a full line
// would give the first kind a blank row, so it is not sent: the next printed character puts both
// at the next row's start. Colours and clears leave both where they stand; anything else that
// comes first (another line end, a backspace, a cursor move) is preceded by a space and a CR,
// which bring both kinds to the start of the next row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cordavel {

class CallerScreen {
 public:
  static constexpr int Columns = 80;

  // What becomes of one byte of the door's output.
  enum class Fate : uint8_t {
    Pass,    // sent as it is
    Drop,    // not sent: the line end after a full line
    Settle,  // sent after a space and a CR
  };

  // Take in BYTE, sent to the caller next; what becomes of it.
  Fate Take(uint8_t byte);
  // Take in the bytes at the start of TEXT that are sent as they are; how many they are (all of
  // TEXT, or up to the first byte that Take has to decide).
  size_t PassRun(std::string_view text);
  // Take in every byte of TEXT, whatever becomes of it.
  void Feed(std::string_view text);
  // The rows the cursor has gone down since the screen was last cleared (scrolled ones too).
  [[nodiscard]] int Rows() const { return rows_; }
  // The column the cursor stands in (0 is the first), or -1 when it is not known.
  [[nodiscard]] int Column() const { return column_; }

 private:
  // Where the cursor stands after a full line: Full just after its last character, FullCr after
  // a CR that came then (not sent), Wrapped once the CR LF after it was taken out.
  enum class Edge : uint8_t { None, Full, FullCr, Wrapped };
  // Where the reader is in an escape sequence.
  enum class Escape : uint8_t { None, Esc, Csi };

  [[nodiscard]] Fate FateOf(uint8_t byte) const;
  void Print(size_t count);
  void Control(uint8_t byte);
  void EscapeByte(uint8_t byte);
  void Sequence(uint8_t final);

  int column_ = 0;
  int rows_ = 0;
  Edge edge_ = Edge::None;
  Escape escape_ = Escape::None;
  // The parameters of the control sequence being read (up to two numbers).
  int params_[2] = {0, 0};
  int paramCount_ = 0;
};

}  // namespace cordavel
