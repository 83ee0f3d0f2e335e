// Run-time errors: a failed checked operation ends the door with a DOS error number and the
// place in the source where the check failed.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/ending.h"

namespace cordavel::platform {

// Where a run-time error happened: a 16-bit number of the source file and the line.
struct ErrorLocation {
  uint16_t Segment = 0;
  uint16_t Offset = 0;
};

// The location of a check, as reported in the error report.
[[nodiscard]] ErrorLocation LocationOf(const std::source_location& where);

// A run-time error carried to main, which runs the exit chain and ends with its number.
class RunTimeError : public Ending {
 public:
  RunTimeError(int number, ErrorLocation location, std::string detail = "");
  int Number;
  ErrorLocation Location;
  // What failed beyond the number, for the console's note (the error report shows the number).
  std::string Detail;
  // The file the failed operation was on, as the door named it (empty when none), and the line a
  // reader stood on (0 when not reading): the console's note says where to look.
  std::string File;
  int Line = 0;
};

// End the program with run-time error NUMBER, located at the caller's check.
[[noreturn]] void RaiseRunTimeError(int number,
                                    std::source_location where = std::source_location::current());

// End the program with run-time error NUMBER of an operation on FILE, at LINE of it (0: none).
[[noreturn]] void RaiseFileError(int number, std::string_view file, int line = 0,
                                 std::source_location where = std::source_location::current());

// The DOS error number of a failed system call: 2 file not found, 3 path not found, 4 too many
// open files, 5 access denied, 150 write-protected, 101 disk write error, 100 disk read error.
[[nodiscard]] int DosErrorFromErrno(int err, bool writing);

}  // namespace cordavel::platform
