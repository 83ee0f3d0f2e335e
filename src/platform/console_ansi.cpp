// Interim console interpreter: plain characters, CR, LF, BS and BEL, with the whole screen
// scrolling past line 25. The escape sequences come with the full interpreter.
#include "platform/video.h"

namespace cordavel::platform {

void VideoScreen::ConsoleWrite(std::string_view bytes) {
  for (char c : bytes) {
    auto b = static_cast<uint8_t>(c);
    if (b == '\r') {
      CursorColumn = 1;
    } else if (b == '\n') {
      if (CursorLine == Lines) ScrollScreen(); else ++CursorLine;
    } else if (b == 8) {
      if (CursorColumn > 1) --CursorColumn;
    } else if (b == 7) {
      ++PendingBells;
    } else {
      At(CursorColumn, CursorLine) = Cell{b, TextAttr};
      if (++CursorColumn > Columns) {
        CursorColumn = 1;
        if (CursorLine == Lines) ScrollScreen(); else ++CursorLine;
      }
    }
  }
}

}  // namespace cordavel::platform
