// The sysop's view of the local screen: at every flush point the video cells are shown on the
// sysop's terminal, when there is one.
#pragma once

#include <memory>
#include <string>

#include "platform/renderer.h"

namespace cordavel::platform {

class VideoScreen;

class LocalDisplay {
 public:
  virtual ~LocalDisplay() = default;
  // Show the screen as it is now (the first time in full, then the cells that changed).
  virtual void Refresh(VideoScreen& screen) = 0;
};

// A display that draws nothing: the door runs headless.
[[nodiscard]] std::unique_ptr<LocalDisplay> MakeHeadlessDisplay();

// A display that renders the screen on the terminal open on FD (the sysop's) in CHARSET, at the
// terminal's size, read at every frame; UTF8 true is the UTF-8 charset, false the CP437 one.
[[nodiscard]] std::unique_ptr<LocalDisplay> MakeTerminalDisplay(int fd, SysopCharset charset);
[[nodiscard]] std::unique_ptr<LocalDisplay> MakeTerminalDisplay(int fd, bool utf8);

}  // namespace cordavel::platform
