#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/posix/raw_terminal.h"

namespace cordavel::platform {

namespace {

// Bytes taken from the terminal in one read.
constexpr size_t ReadChunk = 256;

// Keys held before the terminal is read again: a long paste waits in the terminal's own buffer.
constexpr size_t QueueLimit = 64;

// Milliseconds of the monotonic clock, which the lone-ESC wait is measured on.
int64_t MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The sysop's keys from a terminal held in raw mode for the keyboard's life.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int fd) : fd_(fd), raw_(fd) {}

  bool KeyWaiting() override {
    size_t queued = decoder_.QueuedKeys();
    if (queued < QueueLimit || (decoder_.SequencePending() && queued < 4 * QueueLimit)) {
      TakeInput();
    }
    decoder_.Tick(MonotonicMs());
    return decoder_.KeyWaiting();
  }

  uint8_t ReadKey() override {
    if (!decoder_.KeyWaiting()) KeyWaiting();
    return decoder_.ReadKey();
  }

  int WaitDescriptor() const override { return closed_ ? -1 : fd_; }

  int PendingTimeoutMs() override { return decoder_.PendingTimeoutMs(MonotonicMs()); }

 private:
  // Read what the terminal has sent, without blocking, into the decoder. While a sequence is
  // unfinished the terminal is read on, so that its rest, if already sent, is never taken late
  // for new keys.
  void TakeInput() {
    while (!closed_) {
      struct pollfd ready {};
      ready.fd = fd_;
      ready.events = POLLIN;
      int found = poll(&ready, 1, 0);
      if (found < 0 && errno == EINTR) return;
      if (found == 0) return;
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
      decoder_.Feed(std::string_view(bytes, static_cast<size_t>(count)), MonotonicMs());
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

std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd) {
  return std::make_unique<TerminalKeyboard>(fd);
}

std::unique_ptr<Keyboard> MakeNoKeyboard() {
  return std::make_unique<NoKeyboard>();
}

}  // namespace cordavel::platform
