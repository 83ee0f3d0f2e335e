// The control codes of a display file's lines, and the scan that finds them: pure, it turns a
// line into runs of text and the codes between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cordavel {

// What a piece of a display file's line is: text shown as it stands, or a code the door acts on.
enum class DisplayCode : uint8_t {
  Text,          // characters that stand for themselves (an escape that does not clear too)
  WaitForEnter,  // Ctrl-A
  Nothing,       // Ctrl-B, Ctrl-C
  PausesOn,      // Ctrl-D
  PausesOff,     // Ctrl-E
  ClearScreen,   // Ctrl-L, ESC [2J
  CallerFact,    // Ctrl-F and a letter
  SessionFact,   // Ctrl-K and a letter
  NoLetter,      // Ctrl-F or Ctrl-K at the line's end, which shows N/A
  PauseSecond,   // Ctrl-W
};

// A piece of a line: its code and the bytes of the line it takes (a fact's letter is the last).
struct LinePiece {
  DisplayCode Code = DisplayCode::Text;
  std::string_view Bytes;
};

// What one code shows is held to this many characters, the line end after a line's last code
// included.
constexpr size_t CodeTextLimit = 80;

// The first piece of LINE, which is not empty: a run of text as long as it goes, or one code.
LinePiece FirstPiece(std::string_view line);

// The line end after a line whose last piece is a code that showed CODE_TEXT characters: CR LF
// cut to what the limit of one code's text leaves.
std::string_view LineEndAfterCode(size_t codeText);

// The line that AHEAD (a file's read buffer) starts with, when it goes out as it stands: ended
// by CR LF or a lone LF, with the next byte in AHEAD too, at most 255 characters, and holding no
// code that the door acts on (nor an end-of-text mark or a lone CR).
struct PlainLine {
  size_t Text = 0;   // the characters before the line end
  size_t Taken = 0;  // with the line end: 0 for any other line
};
PlainLine PlainLineAhead(std::string_view ahead);

}  // namespace cordavel
