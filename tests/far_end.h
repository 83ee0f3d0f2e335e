// The caller's end of a real line in a test: descriptors that close themselves, and reads that
// give up after a generous guard instead of hanging the test run.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace cordavel::testing {

// How long a test waits for bytes that should come at once, before it calls them missing.
constexpr int GuardMs = 5000;

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~Fd() { Reset(); }
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Read from FD until WANT bytes have come or the guard runs out; what came.
inline std::string ReadExactly(int fd, size_t want) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
  while (got.size() < want) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    size_t room = std::min(sizeof buffer, want - got.size());
    ssize_t n = read(fd, buffer, room);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// Whether FD has nothing to read right now.
inline bool NothingToRead(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

// A connected pair of TCP sockets on the loopback interface: {accepted, connecting}.
inline std::pair<Fd, Fd> TcpPair() {
  Fd listener(socket(AF_INET, SOCK_STREAM, 0));
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.Get(), 1) != 0 ||
      getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return {};
  Fd client(socket(AF_INET, SOCK_STREAM, 0));
  if (connect(client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  Fd accepted(accept(listener.Get(), nullptr, nullptr));
  return {std::move(accepted), std::move(client)};
}

}  // namespace cordavel::testing
