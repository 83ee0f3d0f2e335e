#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/posix/spawn.h"
#include "platform/printer.h"

namespace cordavel::platform {

namespace {

// DOS error numbers of the printer device.
constexpr int DeviceWriteFault = 160;
constexpr int FileNotOpen = 103;

// Lines are gathered up to this many bytes before they go down the pipe.
constexpr size_t BufferSize = 4096;

// Without a descriptor for the command's end (a kernel without pidfd_open), how often a wait for
// it looks again.
constexpr int EndLookMs = 100;

// The print command's words: CORDAVEL_PRINTER split on blanks, or `lp`.
std::vector<std::string> PrintCommand() {
  const char* setting = std::getenv("CORDAVEL_PRINTER");
  std::vector<std::string> words = SplitCommandWords(setting ? setting : "");
  if (words.empty()) words.emplace_back("lp");
  return words;
}

// A descriptor that becomes readable when the process PID ends; -1 when the kernel has none.
int EndDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;
}

// The printer device PRN as a pipe to the print command's standard input. The pipe never blocks
// the door: what it does not take at once waits, and the door waits for room (and for the
// command's end) in its own wait, where the watchdogs run.
class PipePrinter : public Printer {
 public:
  ~PipePrinter() override {
    if (pipe_ < 0 && command_ < 0) return;
    // A destructor has no one to tell: what the command did not take is lost with it.
    if (pipe_ >= 0) (void)WriteToCommand(pipe_, buffer_);
    Shut();
  }

  void CheckedOpen(std::source_location where) override {
    if (pipe_ >= 0) CheckedClose(where);
    std::vector<std::string> words = PrintCommand();
    commandText_.clear();
    for (const std::string& word : words) commandText_ += (commandText_.empty() ? "" : " ") + word;
    // The command reads the pipe; what it says goes nowhere, since the door's own standard
    // output and error may be the caller's line. It runs in a process group of its own, which
    // an ending in the middle of a print kills whole.
    pid_t pid = -1;
    int pipe = -1;
    if (SpawnWithInputPipe(words, {}, true, pid, pipe) != 0) {
      RaiseFileError(DeviceWriteFault, "printer command " + commandText_, 0, where);
    }
    fcntl(pipe, F_SETFL, fcntl(pipe, F_GETFL) | O_NONBLOCK);
    pipe_ = pipe;
    command_ = pid;
    ended_ = EndDescriptor(pid);
    buffer_.clear();
  }

  void CheckedWriteLine(std::string_view line, std::source_location where) override {
    if (pipe_ < 0) RaiseRunTimeError(FileNotOpen, where);
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() < BufferSize) return;
    if (!Send()) Fail(where);
  }

  void CheckedClose(std::source_location where) override {
    if (pipe_ < 0) RaiseRunTimeError(FileNotOpen, where);
    bool written = Send();
    close(pipe_);
    pipe_ = -1;
    int status = W_EXITCODE(1, 0);
    WaitUntil([&] { return Reaped(&status); });
    CloseEnd();
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(where);
  }

  void SetWaitOnce(const std::function<void(int maxMs)>& waitOnce) override {
    waitOnce_ = waitOnce;
  }

  PrinterWait Waits() const override {
    if (!waiting_) return {};
    if (pipe_ >= 0 && !buffer_.empty()) return {pipe_, true};
    return {ended_, false};
  }

  void Abandon() override {
    if (command_ > 0) kill(-command_, SIGKILL);
    buffer_.clear();
    Shut();
  }

 private:
  // Send all that waits, waiting for room as long as the command takes it; false on a failure.
  bool Send() {
    bool failed = false;
    WaitUntil([&] {
      ssize_t written = WriteSomeToCommand(pipe_, buffer_);
      if (written < 0) {
        failed = true;
        return true;
      }
      buffer_.erase(0, static_cast<size_t>(written));
      return buffer_.empty();
    });
    return !failed;
  }

  // Whether the command has ended (its wait status in *STATUS), without waiting.
  bool Reaped(int* status) {
    pid_t reaped;
    do {
      reaped = waitpid(command_, status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) return false;
    if (reaped < 0) *status = W_EXITCODE(1, 0);
    command_ = -1;
    return true;
  }

  // Wait until DONE (which looks without blocking): in the door's wait when there is one. An
  // ending thrown from that wait stops the print, and goes on.
  template <class Done>
  void WaitUntil(Done done) {
    waiting_ = true;
    try {
      while (!done()) {
        PrinterWait wait = Waits();
        int maxMs = wait.Fd < 0 ? EndLookMs : -1;
        if (waitOnce_) {
          waitOnce_(maxMs);
        } else {
          pollfd fd{wait.Fd, static_cast<short>(wait.ForRoom ? POLLOUT : POLLIN), 0};
          (void)poll(&fd, wait.Fd < 0 ? 0 : 1, maxMs);
        }
      }
    } catch (...) {
      waiting_ = false;
      Abandon();
      throw;
    }
    waiting_ = false;
  }

  // The device closed at a failure of the command (one still running is stopped: it took no
  // more of the print).
  [[noreturn]] void Fail(std::source_location where) {
    if (command_ > 0) kill(-command_, SIGKILL);
    Shut();
    RaiseFileError(DeviceWriteFault, "printer command " + commandText_, 0, where);
  }

  // Close the pipe and wait for the command, blocking (it has been told to end: the pipe closed,
  // or killed).
  void Shut() {
    buffer_.clear();
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (command_ > 0) {
      int status = 0;
      while (waitpid(command_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    command_ = -1;
    CloseEnd();
  }

  void CloseEnd() {
    if (ended_ >= 0) close(ended_);
    ended_ = -1;
  }

  int pipe_ = -1;
  pid_t command_ = -1;
  int ended_ = -1;  // readable once the command has ended
  bool waiting_ = false;
  std::function<void(int)> waitOnce_;
  std::string commandText_;  // the print command's words, for the console's note of a fault
  std::string buffer_;
};

}  // namespace

std::unique_ptr<Printer> MakePipePrinter() {
  return std::make_unique<PipePrinter>();
}

}  // namespace cordavel::platform
