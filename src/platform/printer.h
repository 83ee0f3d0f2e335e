// The printer device PRN: a pipe to a print command.
#pragma once

#include <functional>
#include <memory>
#include <source_location>
#include <string_view>

namespace cordavel::platform {

// What a printer waits for while the door waits on it: a descriptor (-1: nothing), watched for
// room to write (ForRoom) or for reading (the print command's end).
struct PrinterWait {
  int Fd = -1;
  bool ForRoom = false;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Open PRN for writing; a command that cannot be started is run-time error 160.
  virtual void CheckedOpen(std::source_location where = std::source_location::current()) = 0;
  // Write one line (the printer gets it with CR LF); a failed write is run-time error 160.
  virtual void CheckedWriteLine(std::string_view line,
                                std::source_location where = std::source_location::current()) = 0;
  // Close PRN; a command that exits with a failure is run-time error 160.
  virtual void CheckedClose(std::source_location where = std::source_location::current()) = 0;

  // The door's own wait, once, for at most MAX_MS (-1: no limit), with its watchdogs: the printer
  // calls it whenever the command keeps it waiting (no room in the pipe, a command that has not
  // ended), so an ending thrown from it stops the print. Without it the printer blocks.
  virtual void SetWaitOnce(const std::function<void(int maxMs)>& waitOnce) { (void)waitOnce; }
  // What the printer waits for, while it is in such a wait (nothing otherwise).
  [[nodiscard]] virtual PrinterWait Waits() const { return {}; }
  // Stop a print at once, without an error: the command (and all it started) is killed and the
  // device closed. For an ending that comes in the middle of a print.
  virtual void Abandon() {}
};

// The command in CORDAVEL_PRINTER split into words, run without a shell; without it `lp` on
// POSIX, and on Windows PowerShell's Out-Printer (the default printer).
[[nodiscard]] std::unique_ptr<Printer> MakePipePrinter();

}  // namespace cordavel::platform
