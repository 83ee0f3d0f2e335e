// The printer device PRN on Windows: a pipe to a print command, written with overlapped writes
// so that a command that takes nothing never holds the door; the door waits for it in its own
// wait, where the watchdogs run.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/command_words.h"
#include "platform/errors.h"
#include "platform/printer.h"
#include "platform/win32/process_win32.h"
#include "platform/win32/wait_handle.h"

namespace cordavel::platform {

namespace {

// DOS error numbers of the printer device.
constexpr int DeviceWriteFault = 160;
constexpr int FileNotOpen = 103;
// Lines are gathered up to this many bytes before they go down the pipe, which holds as many.
constexpr size_t BufferSize = 4096;
// Without the door's wait, how long the printer's own wait lasts at most.
constexpr DWORD OwnWaitMs = 100;

// The print command's words: CORDAVEL_PRINTER split on blanks, or PowerShell's printing of its
// input to the default printer.
std::vector<std::string> PrintCommand() {
  const char* setting = std::getenv("CORDAVEL_PRINTER");
  std::vector<std::string> words = SplitCommandWords(setting ? setting : "");
  if (words.empty()) {
    words =
        SplitCommandWords("powershell -NoProfile -NonInteractive -Command $input | Out-Printer");
  }
  return words;
}

class PipePrinter : public Printer {
 public:
  PipePrinter() : written_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  ~PipePrinter() override {
    // A destructor has no one to tell: what the command did not take is lost with it.
    Shut(false);
    CloseHandle(written_);
  }

  PipePrinter(const PipePrinter&) = delete;
  PipePrinter& operator=(const PipePrinter&) = delete;

  void CheckedOpen(std::source_location where) override {
    if (command_.Process) CheckedClose(where);
    std::vector<std::string> words = PrintCommand();
    commandText_.clear();
    for (const std::string& word : words) commandText_ += (commandText_.empty() ? "" : " ") + word;
    StartedCommand started;
    if (StartWithInputPipe(words, {}, BufferSize, true, started) != 0) {
      RaiseFileError(DeviceWriteFault, "printer command " + commandText_, 0, where);
    }
    command_ = started;
    buffer_.clear();
    sending_.clear();
  }

  void CheckedWriteLine(std::string_view line, std::source_location where) override {
    if (!command_.Process) RaiseRunTimeError(FileNotOpen, where);
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() < BufferSize) return;
    if (!Send()) Fail(where);
  }

  void CheckedClose(std::source_location where) override {
    if (!command_.Process) RaiseRunTimeError(FileNotOpen, where);
    bool written = Send();
    CloseInput();
    WaitUntil([&] { return WaitForSingleObject(command_.Process, 0) == WAIT_OBJECT_0; });
    DWORD code = 1;
    GetExitCodeProcess(command_.Process, &code);
    Shut(false);
    if (!written || code != 0) Fail(where);
  }

  void SetWaitOnce(const std::function<void(int maxMs)>& waitOnce) override {
    waitOnce_ = waitOnce;
  }

  PrinterWait Waits() const override {
    if (!waiting_) return {};
    if (pending_) return {DescriptorOfHandle(written_), true};
    return {DescriptorOfHandle(command_.Process), false};
  }

  void Abandon() override { Shut(true); }

 private:
  // Send all that waits, waiting for the pipe as long as the command takes it; false on a
  // failure.
  bool Send() {
    bool failed = false;
    WaitUntil([&] {
      if (!Step()) failed = true;
      return failed || (!pending_ && sending_.empty() && buffer_.empty());
    });
    return !failed;
  }

  // Move the print on without waiting: finish the write in progress when it is done, and start
  // the next. False on a failure.
  bool Step() {
    if (pending_) {
      DWORD done = 0;
      if (!GetOverlappedResult(command_.Input, &overlapped_, &done, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return true;
        pending_ = false;
        return false;
      }
      pending_ = false;
      sending_.erase(0, done);
    }
    if (sending_.empty()) sending_.swap(buffer_);
    if (sending_.empty()) return true;
    overlapped_ = {};
    overlapped_.hEvent = written_;
    ResetEvent(written_);
    if (!WriteFile(command_.Input, sending_.data(), static_cast<DWORD>(sending_.size()), nullptr,
                   &overlapped_) &&
        GetLastError() != ERROR_IO_PENDING) {
      return false;
    }
    pending_ = true;
    return true;
  }

  // Wait until DONE (which looks without blocking): in the door's wait when there is one. An
  // ending thrown from that wait stops the print, and goes on.
  template <class Done>
  void WaitUntil(Done done) {
    waiting_ = true;
    try {
      while (!done()) {
        if (waitOnce_) {
          waitOnce_(-1);
        } else {
          PrinterWait wait = Waits();
          WaitForSingleObject(HandleOfDescriptor(wait.Fd), OwnWaitMs);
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
    Shut(true);
    RaiseFileError(DeviceWriteFault, "printer command " + commandText_, 0, where);
  }

  // Close the door's end of the pipe, a write in progress given up.
  void CloseInput() {
    if (command_.Input == INVALID_HANDLE_VALUE) return;
    if (pending_) {
      CancelIoEx(command_.Input, &overlapped_);
      DWORD done = 0;
      GetOverlappedResult(command_.Input, &overlapped_, &done, TRUE);
      pending_ = false;
    }
    CloseHandle(command_.Input);
    command_.Input = INVALID_HANDLE_VALUE;
  }

  // Let the command go: STOP ends it and everything it started (its job) first.
  void Shut(bool stop) {
    buffer_.clear();
    sending_.clear();
    CloseInput();
    if (stop && command_.Job) TerminateJobObject(command_.Job, 1);
    if (stop && command_.Process) TerminateProcess(command_.Process, 1);
    if (command_.Process) CloseHandle(command_.Process);
    if (command_.Job) CloseHandle(command_.Job);
    command_ = {};
  }

  StartedCommand command_;
  HANDLE written_;  // set when the write in progress is done
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  bool waiting_ = false;
  std::function<void(int)> waitOnce_;
  std::string commandText_;  // the print command's words, for the console's note of a fault
  std::string buffer_;       // lines gathered
  std::string sending_;      // the bytes of the write in progress
};

}  // namespace

std::unique_ptr<Printer> MakePipePrinter() {
  return std::make_unique<PipePrinter>();
}

}  // namespace cordavel::platform
