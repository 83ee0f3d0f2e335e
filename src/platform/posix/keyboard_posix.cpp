#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "console/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/posix/raw_terminal.h"

namespace cordavel::platform {

namespace {

// Bytes taken from the terminal in one read.
constexpr size_t ReadChunk = 256;

// Keys held before the terminal is read again: a long paste waits in the terminal's own buffer.
constexpr size_t QueueLimit = 64;

// How long a terminal found with nothing to read is taken to stay so, at the least: measured on
// the coarse clock, it lasts until that clock next ticks past it (4 ms on a kernel ticking 250
// times a second). A key typed meanwhile is read at most that late, far sooner than anyone
// notices, and the door's check for the sysop's keys once a line of a display file reads that
// clock (a few nanoseconds) instead of asking the kernel.
constexpr int64_t QuietNs = 1000000;

// Nanoseconds of the monotonic clock, which the lone-ESC wait is measured on.
int64_t MonotonicNs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Nanoseconds of the coarse monotonic clock (the kernel's last tick), which the quiet time is
// measured on.
int64_t CoarseMonotonicNs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Whole milliseconds of NS nanoseconds.
int64_t MsOf(int64_t ns) {
  return ns / 1000000;
}

// The sysop's keys from a terminal held in raw mode for the keyboard's life.
class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(int fd, int64_t (*monotonicNs)(), int64_t (*quietNs)())
      : fd_(fd), raw_(fd), monotonicNs_(monotonicNs), quietNs_(quietNs) {}

  bool KeyWaiting() override {
    // While a sequence is unfinished its rest is looked for at once, so that a rest sent in time
    // is never left unread when its wait runs out. A quiet terminal with nothing unfinished
    // answers from the keys already decoded.
    if (decoder_.SequencePending() || quietNs_() - quietSinceNs_ >= QuietNs) TakeIn();
    return decoder_.KeyWaiting();
  }

  void TakeIn() override {
    int64_t now = monotonicNs_();
    Look(now);
    decoder_.Tick(MsOf(now));
  }

  uint8_t ReadKey() override {
    if (!decoder_.KeyWaiting()) KeyWaiting();
    return decoder_.ReadKey();
  }

  int WaitDescriptor() const override { return closed_ ? -1 : fd_; }

  int PendingTimeoutMs() override { return decoder_.PendingTimeoutMs(MsOf(monotonicNs_())); }

 private:
  // Take in what the terminal has sent at NOW, unless enough keys are held already.
  void Look(int64_t now) {
    size_t queued = decoder_.QueuedKeys();
    if (queued < QueueLimit || (decoder_.SequencePending() && queued < 4 * QueueLimit)) {
      TakeInput(now);
    }
  }

  // Read what the terminal has sent, without blocking, into the decoder. While a sequence is
  // unfinished the terminal is read on, so that its rest, if already sent, is never taken late
  // for new keys.
  void TakeInput(int64_t now) {
    while (!closed_) {
      struct pollfd ready {};
      ready.fd = fd_;
      ready.events = POLLIN;
      int found = poll(&ready, 1, 0);
      if (found < 0 && errno == EINTR) return;
      if (found == 0) {
        quietSinceNs_ = quietNs_();
        return;
      }
      if (found < 0 || !(ready.revents & POLLIN)) {
        Close();
        return;
      }
      char bytes[ReadChunk];
      ssize_t count = read(fd_, bytes, sizeof bytes);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
      if (count <= 0) {
        Close();
        return;
      }
      decoder_.Feed(std::string_view(bytes, static_cast<size_t>(count)), MsOf(now));
      if (decoder_.QueuedKeys() >= QueueLimit && !decoder_.SequencePending()) return;
      if (decoder_.QueuedKeys() >= 4 * QueueLimit) return;
    }
  }

  // End of file or an error on the terminal: no more keys, and nothing more to wait on.
  void Close() {
    closed_ = true;
    decoder_.EndOfInput();
  }

  int fd_;
  RawTerminal raw_;
  int64_t (*monotonicNs_)();
  int64_t (*quietNs_)();
  // When the terminal was last found with nothing to read (on the quiet clock); far in the past
  // until then.
  int64_t quietSinceNs_ = INT64_MIN / 2;
  bool closed_ = false;
  KeyDecoder decoder_;
};

class NoKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 0; }
  int WaitDescriptor() const override { return -1; }
  int PendingTimeoutMs() override { return -1; }
};

}  // namespace

std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd, int64_t (*monotonicNs)()) {
  return std::make_unique<TerminalKeyboard>(fd, monotonicNs, monotonicNs);
}

std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd) {
  return std::make_unique<TerminalKeyboard>(fd, MonotonicNs, CoarseMonotonicNs);
}

std::unique_ptr<Keyboard> MakeNoKeyboard() {
  return std::make_unique<NoKeyboard>();
}

}  // namespace cordavel::platform
