// The sysop's terminal as the local display: the renderer's bytes written to its descriptor,
// never waiting for it.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "console/renderer.h"
#include "console/video.h"
#include "platform/local_display.h"

namespace cordavel::platform {

namespace {

// How long the terminal's hand-back, as the door ends, may wait for a terminal that takes no
// output: what the caller's line gives its own last bytes.
constexpr int LeaveMs = 50;

// Milliseconds of the monotonic clock.
long long MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A descriptor of its own, open without blocking, for the terminal open on FD; -1 when FD is no
// terminal or the terminal cannot be opened again. The descriptor FD shares its open file with
// the shell that started the door, which must find it blocking as it was.
int OpenOwnDescription(int fd) {
  struct stat given {};
  if (!isatty(fd) || fstat(fd, &given) != 0) return -1;
  char name[256];
  if (ttyname_r(fd, name, sizeof name) != 0) return -1;
  int own = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat opened {};
  if (fstat(own, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != given.st_rdev) {
    close(own);
    return -1;
  }
  return own;
}

// The sysop's terminal. Output never waits: what the terminal has no room for waits in the
// display (at most the one frame that was going out) and goes as room comes, at the next flush
// point or when the door's wait finds room; the screens meanwhile are not drawn, and once the
// frame is out the latest screen follows, drawn from what the terminal then shows. When writing
// to the terminal fails, it is given up and the call goes on without it.
class TerminalDisplay : public LocalDisplay {
 public:
  TerminalDisplay(int fd, SysopCharset charset) : fd_(fd), renderer_(charset) {
    int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) {
      out_ = fd_;
    } else if (int own = OpenOwnDescription(fd_); own >= 0) {
      out_ = own;
      ownsOut_ = true;
    } else {
      // No description of its own: each write turns the shared one non-blocking for itself.
      out_ = fd_;
      switchFlags_ = flags >= 0;
      sharedFlags_ = flags;
    }
  }

  ~TerminalDisplay() override {
    if (!failed_) {
      // The terminal is being left: the frame that was going out, then the hand-back, for as
      // long as the caller's line gives its own last bytes. A failure has nothing left to stop.
      pending_.erase(0, sent_);
      sent_ = 0;
      pending_ += renderer_.Leave();
      long long until = MonotonicMs() + LeaveMs;
      while (!failed_ && !Drain()) {
        long long left = until - MonotonicMs();
        if (left <= 0) break;
        pollfd room{out_, POLLOUT, 0};
        if (poll(&room, 1, static_cast<int>(left)) < 0 && errno != EINTR) break;
      }
    }
    if (ownsOut_) close(out_);
  }

  void Refresh(VideoScreen& screen) override {
    roomless_ = false;
    if (failed_ || !Drain()) return;
    // The size is read at every frame: a terminal that is not the door's own sends no SIGWINCH.
    struct winsize size {};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0) renderer_.SetWindow(size.ws_col, size.ws_row);
    pending_ = renderer_.Render(screen);
    sent_ = 0;
    (void)Drain();
  }

  int OutputWaitDescriptor() const override {
    return failed_ || roomless_ || sent_ == pending_.size() ? -1 : out_;
  }

  void TakeRoom(bool broken) override {
    if (broken) {
      failed_ = true;
      return;
    }
    size_t before = sent_;
    (void)Drain();
    // Room that takes not a byte (a terminal that adds a carriage return to a line feed may
    // offer one byte for two) is not waited on again: the next flush point tries anew, so the
    // wait never turns into a busy loop.
    roomless_ = sent_ == before && sent_ < pending_.size();
  }

 private:
  // Write what waits for as long as the terminal takes it; true when nothing waits any more.
  bool Drain() {
    if (failed_) return false;
    bool switched = false;
    if (switchFlags_ && sent_ < pending_.size()) {
      switched = fcntl(out_, F_SETFL, sharedFlags_ | O_NONBLOCK) == 0;
      if (!switched) failed_ = true;
    }
    while (!failed_ && sent_ < pending_.size()) {
      ssize_t written = write(out_, pending_.data() + sent_, pending_.size() - sent_);
      if (written > 0) {
        sent_ += static_cast<size_t>(written);
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        failed_ = true;
      }
    }
    if (switched) fcntl(out_, F_SETFL, sharedFlags_);
    if (failed_ || sent_ < pending_.size()) return false;
    pending_.clear();
    sent_ = 0;
    return true;
  }

  int fd_;
  int out_ = -1;
  bool ownsOut_ = false;
  // Whether out_ is shared and blocking, and its flags, put back after every write.
  bool switchFlags_ = false;
  int sharedFlags_ = 0;
  Renderer renderer_;
  // The bytes of the frame going out, and how many of them the terminal has taken.
  std::string pending_;
  size_t sent_ = 0;
  // The last wait found room that took nothing.
  bool roomless_ = false;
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
