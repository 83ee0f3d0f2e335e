// The sysop's terminal as the local display: the renderer's bytes written to its descriptor.
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <string_view>

#include "platform/local_display.h"
#include "platform/renderer.h"
#include "platform/video.h"
#include "platform/write_all.h"

namespace cordavel::platform {

namespace {

// How long a frame may wait for a terminal that takes no output before the frame is dropped.
constexpr int StallMs = 2000;

// Whether FD would take output now.
bool Writable(int fd) {
  pollfd waitFor{fd, POLLOUT, 0};
  return poll(&waitFor, 1, 0) == 1 && (waitFor.revents & POLLOUT);
}

// The sysop's terminal. When writing to it fails, it is given up and the call goes on without
// it; when it stops taking output, frames are dropped until it takes output again, and the
// next frame then repaints it in full.
class TerminalDisplay : public LocalDisplay {
 public:
  TerminalDisplay(int fd, SysopCharset charset) : fd_(fd), renderer_(charset) {}

  ~TerminalDisplay() override {
    if (failed_ || (stalled_ && !Writable(fd_))) return;
    std::string bytes = renderer_.Leave();
    // The terminal is being left: a failure here has nothing left to stop.
    if (!bytes.empty()) (void)WriteAll(fd_, bytes, StallMs);
  }

  void Refresh(VideoScreen& screen) override {
    if (failed_) return;
    if (stalled_) {
      if (!Writable(fd_)) return;
      stalled_ = false;
    }
    // The size is read at every frame: a terminal that is not the door's own sends no SIGWINCH.
    struct winsize size {};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0) renderer_.SetWindow(size.ws_col, size.ws_row);
    std::string bytes = renderer_.Render(screen);
    if (bytes.empty()) return;
    int failure = WriteAll(fd_, bytes, StallMs);
    if (failure == ETIMEDOUT) {
      stalled_ = true;
      renderer_.Reset();
    } else if (failure != 0) {
      failed_ = true;
    }
  }

 private:
  int fd_;
  Renderer renderer_;
  bool stalled_ = false;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<LocalDisplay> MakeTerminalDisplay(int fd, SysopCharset charset) {
  return std::make_unique<TerminalDisplay>(fd, charset);
}

std::unique_ptr<LocalDisplay> MakeTerminalDisplay(int fd, bool utf8) {
  return MakeTerminalDisplay(fd, utf8 ? SysopCharset::Utf8 : SysopCharset::Cp437);
}

}  // namespace cordavel::platform
