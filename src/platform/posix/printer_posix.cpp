#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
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

// The print command's words: CORDAVEL_PRINTER split on blanks, or `lp`.
std::vector<std::string> PrintCommand() {
  const char* setting = std::getenv("CORDAVEL_PRINTER");
  std::vector<std::string> words = SplitCommandWords(setting ? setting : "");
  if (words.empty()) words.emplace_back("lp");
  return words;
}

// The printer device PRN as a pipe to the print command's standard input.
class PipePrinter : public Printer {
 public:
  ~PipePrinter() override {
    if (pipe_ < 0) return;
    // A destructor has no one to tell: what the command did not take is lost with it.
    (void)WriteToCommand(pipe_, buffer_);
    Shut();
  }

  void CheckedOpen(std::source_location where) override {
    if (pipe_ >= 0) CheckedClose(where);
    std::vector<std::string> words = PrintCommand();
    commandText_.clear();
    for (const std::string& word : words) commandText_ += (commandText_.empty() ? "" : " ") + word;
    // The command reads the pipe; what it says goes nowhere, since the door's own standard
    // output and error may be the caller's line.
    pid_t pid = -1;
    int pipe = -1;
    if (SpawnWithInputPipe(words, {}, false, pid, pipe) != 0) {
      RaiseFileError(DeviceWriteFault, "printer command " + commandText_, 0, where);
    }
    pipe_ = pipe;
    command_ = pid;
    buffer_.clear();
  }

  void CheckedWriteLine(std::string_view line, std::source_location where) override {
    if (pipe_ < 0) RaiseRunTimeError(FileNotOpen, where);
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() < BufferSize) return;
    bool written = WriteToCommand(pipe_, buffer_);
    buffer_.clear();
    if (!written) {
      Shut();
      RaiseFileError(DeviceWriteFault, "printer command " + commandText_, 0, where);
    }
  }

  void CheckedClose(std::source_location where) override {
    if (pipe_ < 0) RaiseRunTimeError(FileNotOpen, where);
    bool written = WriteToCommand(pipe_, buffer_);
    int status = Shut();
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      RaiseFileError(DeviceWriteFault, "printer command " + commandText_, 0, where);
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
  std::string commandText_;  // the print command's words, for the console's note of a fault
  std::string buffer_;
};

}  // namespace

std::unique_ptr<Printer> MakePipePrinter() {
  return std::make_unique<PipePrinter>();
}

}  // namespace cordavel::platform
