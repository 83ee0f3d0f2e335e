// The caller's line on Windows: a Winsock socket (inherited from the BBS, listened for or
// connected to), a COM port, or a pair of pipes (standard input and output), behind the driver's
// transmit and receive buffers. A socket is waited on through its own event; a COM port or a
// pipe, which Windows cannot wait on for bytes, is served by two threads of the line's own (one
// reads, one writes) that set events for the door's wait.
#pragma once

#include <memory>

#include "platform/line.h"
#include "platform/line_target.h"
#include "wire/line_filter.h"

namespace cordavel::platform {

// Bytes the transmit buffer gathers before it is written out by itself.
constexpr size_t Win32TransmitBufferSize = 65536;
// Bytes the receive buffer holds before the line stops taking more.
constexpr size_t Win32ReceiveBufferSize = 4096;

// The line TARGET names, speaking through FILTER: "fd:N" is an inherited handle N (a socket, a COM
// port or a pipe), "stdio" the standard input and output handles, "tty:NAME" a COM port by its
// name (COM1, or \\.\COM10), "" the port the drop file names (COM1..COM4). A listening line binds
// its port here and a connecting one connects here; a failure is std::runtime_error with a
// message for the sysop.
[[nodiscard]] std::unique_ptr<Line> MakeWin32Line(const LineTarget& target,
                                                  const std::string& value,
                                                  std::unique_ptr<LineFilter> filter);

// Make Winsock ready for the process (once; later calls do nothing).
void StartWinsock();

}  // namespace cordavel::platform
