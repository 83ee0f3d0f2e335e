// The printer device PRN: a pipe to a print command.
#pragma once

#include <memory>
#include <source_location>
#include <string_view>

namespace cordavel::platform {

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
};

// `lp`, or the command in CORDAVEL_PRINTER split into words, run without a shell.
[[nodiscard]] std::unique_ptr<Printer> MakePipePrinter();

}  // namespace cordavel::platform
