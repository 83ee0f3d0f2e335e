// The sysop's status area on lines 24 and 25 of the local screen: who is on, from where, at what
// speed, on which line, and the sysop's key help. The caller never sees it.
#include "terminal/status_line.h"

#include <string>

#include "platform/platform.h"
#include "terminal/screen_blocks.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"
#include "terminal/text_case.h"
#include "terminal/text_util.h"

namespace cordavel {

namespace {
constexpr uint8_t StatusAttr = 0x70;  // black on light grey
}  // namespace

// Paint the status area afresh, leaving the cursor where it was.
void DrawStatusLine() {
  platform::VideoScreen* video = platform::Sys().Video;
  if (!video) return;
  int col = video->CursorColumn;
  int line = video->CursorLine;
  PaintBox(1, 24, 80, 25, Color{.Back = 7, .Fore = 0});
  std::string who =
      CutText(ProperCase(SessionInfo.UserName) + " of " + ProperCase(SessionInfo.Location) +
              " at " + FirstWords(ProperCase(SessionInfo.BaudText), 1) + " baud");
  WriteAt(1, 24, StatusAttr, who);
  std::string node = SessionInfo.NodeNumber > 0 ? std::to_string(SessionInfo.NodeNumber)
                                                : std::string(1, TerminalState.NodeChar);
  WriteAt(70, 24, StatusAttr, "[Line " + node + "]");
  WriteAt(2, 25, StatusAttr, CutText(TerminalState.StatusText2, 78));
  video->SetCursor(col, line);
}

// The first COUNT words of TEXT (a word runs up to the next space), joined by single spaces.
std::string FirstWords(std::string_view text, int16_t count) {
  std::string result;
  int taken = 0;
  while (taken < count && !text.empty()) {
    size_t space = text.find(' ');
    if (space == std::string_view::npos) space = text.size();
    result.append(text.substr(0, space));
    result += ' ';
    text.remove_prefix(space < text.size() ? space + 1 : space);
    ++taken;
  }
  if (!result.empty()) result.pop_back();
  return CutText(result);
}

}  // namespace cordavel
