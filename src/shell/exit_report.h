// The exit handler: the reason for an ordinary ending, or the run-time error report on the
// console and in CORDAVEL.LOG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/errors.h"

namespace cordavel {

// What the exit chain reads: the exit code and, after a run-time error, its location and the
// console's note of where it happened (empty when the error names no file).
struct TerminationRecord {
  int16_t ExitCode = 0;
  std::optional<platform::ErrorLocation> ErrorAt;
  std::string ErrorNote;
};

extern TerminationRecord Termination;

void ShellExitHandler();
void ShowExitReason(uint8_t reason);
std::string ErrorText(int16_t number);
std::string HexWord(uint16_t value);

// The description of error NUMBER in lower case, as a note uses it ("file not found"), or
// "run-time error N" when it has none.
std::string DescribeError(int number);

// The console's note of where ERROR happened, e.g. "cordavel: Catalog.dat line 14: bad numeric
// format"; empty when it names no file.
std::string ErrorNote(const platform::RunTimeError& error);

}  // namespace cordavel
