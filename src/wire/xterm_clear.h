// Clearing the screen of a terminal of the xterm family, where a form feed does not clear and
// ED 2 (ESC[2J, ECMA-48 8.3.39) clears without moving the cursor: the door's form feed goes out
// as ESC[H ESC[2J, and an ESC[2J is followed by ESC[H, so every cleared screen starts at the top
// left as it does on an ANSI-BBS terminal. An ESC[2J right after ESC[H (the door's own clear of an
// ANSI caller) has its cursor home already.
#pragma once

#include <cstdint>
#include <vector>

namespace cordavel::platform {

class XtermClear {
 public:
  // Append BYTE of the door's output to OUT, with the cursor home that the clear needs.
  void Pass(uint8_t byte, std::vector<uint8_t>& out);

 private:
  int matched_ = 0;      // how much of ESC [ 2 J the last bytes were
  uint64_t recent_ = 0;  // the last eight bytes passed, the latest in the low byte
};

}  // namespace cordavel::platform
