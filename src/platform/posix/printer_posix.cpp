#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/printer.h"
#include "platform/write_all.h"

extern char** environ;

namespace cordavel::platform {

namespace {

// DOS error numbers of the printer device.
constexpr int DeviceWriteFault = 160;
constexpr int FileNotOpen = 103;

// Lines are gathered up to this many bytes before they go down the pipe.
constexpr size_t BufferSize = 4096;

// The print command's words: CORDAVEL_PRINTER split on blanks, or `lp`.
std::vector<std::string> PrintCommand() {
  std::vector<std::string> words;
  const char* setting = std::getenv("CORDAVEL_PRINTER");
  std::string_view text = setting ? setting : "";
  size_t at = 0;
  while (at < text.size()) {
    size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(start, end - start));
    at = end;
  }
  if (words.empty()) words.emplace_back("lp");
  return words;
}

// Write all of BYTES to the pipe FD; false on a failure. SIGPIPE is held back while writing, so
// that a print command that has gone away is a failed write here and never a signal to the door.
bool WritePipe(int fd, std::string_view bytes) {
  sigset_t pipeSignal, previousMask, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
  sigpending(&pending);
  bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  int failure = WriteAll(fd, bytes);
  if (failure == EPIPE && !alreadyPending) {
    struct timespec noWait {};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return failure == 0;
}

// The printer device PRN as a pipe to the print command's standard input.
class PipePrinter : public Printer {
 public:
  ~PipePrinter() override {
    if (pipe_ < 0) return;
    WritePipe(pipe_, buffer_);
    Shut();
  }

  void CheckedOpen(std::source_location where) override {
    if (pipe_ >= 0) CheckedClose(where);
    std::vector<std::string> words = PrintCommand();
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) RaiseRunTimeError(DeviceWriteFault, where);
    // The command reads the pipe; what it says goes nowhere, since the door's own standard
    // output and error may be the caller's line.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The door ignores SIGPIPE; the command gets the ordinary action back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int failure = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[0]);
    if (failure != 0) {
      close(ends[1]);
      RaiseRunTimeError(DeviceWriteFault, where);
    }
    pipe_ = ends[1];
    command_ = pid;
    buffer_.clear();
  }

  void CheckedWriteLine(std::string_view line, std::source_location where) override {
    if (pipe_ < 0) RaiseRunTimeError(FileNotOpen, where);
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() < BufferSize) return;
    bool written = WritePipe(pipe_, buffer_);
    buffer_.clear();
    if (!written) {
      Shut();
      RaiseRunTimeError(DeviceWriteFault, where);
    }
  }

  void CheckedClose(std::source_location where) override {
    if (pipe_ < 0) RaiseRunTimeError(FileNotOpen, where);
    bool written = WritePipe(pipe_, buffer_);
    int status = Shut();
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      RaiseRunTimeError(DeviceWriteFault, where);
    }
  }

 private:
  // Close the pipe and wait for the command; its wait status, or a failure status when it
  // cannot be had.
  int Shut() {
    buffer_.clear();
    close(pipe_);
    pipe_ = -1;
    int status = 0;
    pid_t reaped;
    do {
      reaped = waitpid(command_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    command_ = -1;
    return reaped < 0 ? W_EXITCODE(1, 0) : status;
  }

  int pipe_ = -1;
  pid_t command_ = -1;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<Printer> MakePipePrinter() {
  return std::make_unique<PipePrinter>();
}

}  // namespace cordavel::platform
