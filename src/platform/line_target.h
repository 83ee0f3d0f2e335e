// The --line value as the door reads it, on every host: which kind of line it names and the
// parts of its address. Pure: it opens nothing.
#pragma once

#include <string>

namespace cordavel::platform {

// What a --line value names.
enum class LineKind {
  Port,         // the serial device of the port given to Initialise
  Descriptors,  // inherited descriptors (on Windows handles): In for reading, Out for writing
  Device,       // a serial device or pseudo-terminal opened by path
  Listen,       // a TCP port the door listens on for one caller
  Connect,      // a TCP port the door connects to
};

struct LineTarget {
  LineKind Kind = LineKind::Port;
  int In = -1;
  int Out = -1;
  std::string Path;
  std::string Host;  // Listen and Connect: the address (empty: 127.0.0.1) and the port
  std::string Port;
};

// Read a --line value: "", "stdio", "fd:N", "tty:PATH", "listen:[ADDR:]PORT" or
// "connect:HOST:PORT" (an IPv6 address in brackets). Anything else is refused with
// std::invalid_argument carrying a message for the sysop.
[[nodiscard]] LineTarget ParseLineTarget(const std::string& value);

// The line TARGET of KIND ("listen:", "connect:") as a message names it:
// "--line listen:127.0.0.1:2323", an IPv6 address in brackets.
[[nodiscard]] std::string LineName(const LineTarget& target, const char* kind);

}  // namespace cordavel::platform
