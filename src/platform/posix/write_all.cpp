// Writing the whole of a text to a file descriptor.
#include "platform/posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace cordavel::platform {

int WriteAll(int fd, std::string_view bytes, int stallMs) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      // Drops what was taken, so the next write starts at the first byte still unsent.
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written == 0) return ENOSPC;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    pollfd waitFor{fd, POLLOUT, 0};
    int ready = poll(&waitFor, 1, stallMs);
    // Back to write, not poll: if the descriptor is still full, the next poll starts with the
    // whole of stallMs again, so signals can stretch a stall past it.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    if (waitFor.revents & (POLLERR | POLLHUP | POLLNVAL)) return EPIPE;
  }
  return 0;
}

}  // namespace cordavel::platform
