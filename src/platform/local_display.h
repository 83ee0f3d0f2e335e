// The sysop's view of the local screen: at every flush point the video cells are shown on the
// sysop's terminal, when there is one.
#pragma once

#include <memory>
#include <string>

#include "console/renderer.h"

namespace cordavel::platform {

class VideoScreen;

class LocalDisplay {
 public:
  virtual ~LocalDisplay() = default;
  // Show the screen as it is now (the first time in full, then the cells that changed). It never
  // waits: a screen the terminal has no room for is not drawn, and a later one shows it.
  virtual void Refresh(VideoScreen& screen) = 0;
  // The descriptor to wait on for room while output waits for it, or -1.
  [[nodiscard]] virtual int OutputWaitDescriptor() const { return -1; }
  // After a wait that found the descriptor ready: send what it has room for; BROKEN when the wait
  // found it hung up or failed, and the terminal is given up.
  virtual void TakeRoom(bool /*broken*/) {}
};

// A display that draws nothing: the door runs headless.
[[nodiscard]] std::unique_ptr<LocalDisplay> MakeHeadlessDisplay();

// A display that renders the screen on the terminal open on FD (the sysop's) in CHARSET, at the
// terminal's size, read at every frame; UTF8 true is the UTF-8 charset, false the CP437 one. It
// writes through a non-blocking descriptor of its own for the terminal (FD's open file, shared
// with the shell, stays blocking), and hands the terminal back when it ends, waiting at most
// 50 ms for a terminal that takes nothing.
[[nodiscard]] std::unique_ptr<LocalDisplay> MakeTerminalDisplay(int fd, SysopCharset charset);
[[nodiscard]] std::unique_ptr<LocalDisplay> MakeTerminalDisplay(int fd, bool utf8);

}  // namespace cordavel::platform
