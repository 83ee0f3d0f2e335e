// Writing the whole of a text to a file descriptor, for the POSIX services and the program entry.
#pragma once

#include <string_view>

namespace cordavel::platform {

// Write all of BYTES to descriptor FD, riding out interrupted and partial writes. While a
// non-blocking FD is full it waits for it, at most STALL_MS milliseconds at a time (-1: as long as
// it takes). 0 when all is written, else the errno of the failure: ETIMEDOUT when FD took nothing
// for STALL_MS, ENOSPC when a write took nothing, EPIPE when FD's reader has gone.
[[nodiscard]] int WriteAll(int fd, std::string_view bytes, int stallMs = -1);

}  // namespace cordavel::platform
