// The monitor on a Unix-domain socket: a listening socket that only the door's own user can
// reach (mode 0600, and each watcher's credentials checked), non-blocking sends with at most one
// frame waiting per watcher, and the socket removed when the call ends.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "console/key_decoder.h"
#include "console/video.h"
#include "monitor/monitor_protocol.h"
#include "platform/monitor.h"
#include "platform/posix/signals_posix.h"

namespace cordavel::platform {

namespace {

// Bytes taken from a watcher in one read, and reads of one watcher in one go.
constexpr size_t ReadChunk = 4096;
constexpr int ReadsAtOnce = 16;
// Keys held for the door; past this the watchers are not read until the door takes some.
constexpr size_t KeyQueueLimit = 256;
// At the end of the call, how long the last frames may take to reach the watchers.
constexpr int ClosingMs = 500;
// How long the listening socket rests after a connection could not be taken (no descriptor or
// memory left), so that the waiting connection does not wake every wait meanwhile.
constexpr int64_t AcceptRestMs = 1000;

// Milliseconds of the monotonic clock.
int64_t MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// "PATH: TEXT".
std::string Problem(const std::string& path, const std::string& text) {
  return path + ": " + text;
}

// The address of the socket at PATH (its length checked by the caller).
sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// One terminal watching: its keys, decoded as the sysop terminal's are, and what is waiting to be
// sent to it.
struct Watcher {
  int Fd = -1;
  KeyDecoder Decoder;
  monitor::Reader In;
  std::string Out;
  size_t Sent = 0;
  // The screen's change count as last put in Out.
  uint64_t Generation = 0;
  // Bells to sound with the next frame.
  int Bells = 0;
  // When Out last began waiting or moved on.
  int64_t ProgressMs = 0;
  bool Gone = false;
};

class SocketMonitor : public Monitor {
 public:
  explicit SocketMonitor(int stallMs) : stallMs_(stallMs) {}
  ~SocketMonitor() override { Close(); }

  std::string Listen(const std::string& path) override;
  void Show(const VideoScreen& screen) override;
  size_t Waits(MonitorWait* waits) override;
  void Serve() override;
  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  int PendingTimeoutMs() override;
  void Close() override;
  size_t Watching() const override { return watchers_.size(); }

 private:
  // Make room at PATH (DIRFD, NAME): nothing there, or a dead door's socket removed; empty when
  // there is room, else why not.
  std::string ClearTheWay(const std::string& path, int dirFd, const std::string& name);
  void Accept();
  void TakeKeys(Watcher& watcher);
  void Send(Watcher& watcher, int64_t now);
  // Put the latest frame in WATCHER's queue when the queue is empty and the screen has changed.
  void QueueFrame(Watcher& watcher, int64_t now);
  void DropGone();
  void RemoveSocket();

  int stallMs_;
  int listenFd_ = -1;
  // The socket's directory and name, so that it is removed where it was made whatever the
  // working directory is by then, and only while it is still the one made.
  int dirFd_ = -1;
  std::string name_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::vector<std::unique_ptr<Watcher>> watchers_;
  VideoScreen latest_;
  uint64_t generation_ = 1;
  std::deque<uint8_t> keys_;
  int64_t acceptAfterMs_ = 0;
};

std::string SocketMonitor::ClearTheWay(const std::string& path, int dirFd,
                                       const std::string& name) {
  struct stat there {};
  if (fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return "";
    return Problem(path, std::strerror(errno));
  }
  if (!S_ISSOCK(there.st_mode)) {
    return Problem(path, "exists and is not a socket; the monitor needs a path of its own");
  }
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return Problem(path, std::strerror(errno));
  sockaddr_un address = AddressOf(path);
  int connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int error = errno;
  close(probe);
  if (connected == 0 || error == EAGAIN) {
    return Problem(path, "a running door listens there already");
  }
  if (error != ECONNREFUSED) return Problem(path, std::strerror(error));
  // Nobody listens: the socket of a door that died without removing it.
  if (unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
    return Problem(path,
                   std::string("cannot replace a dead door's socket: ") + std::strerror(errno));
  }
  return "";
}

std::string SocketMonitor::Listen(const std::string& path) {
  if (listenFd_ >= 0) return Problem(path, "the monitor listens already");
  if (path.empty()) return "an empty monitor path";
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    return Problem(path, "too long for a socket's path (at most " +
                             std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes)");
  }
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return Problem(path, "names a directory");

  int dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return Problem(path, std::strerror(errno));
  std::string problem = ClearTheWay(path, dirFd, name);
  int fd = -1;
  if (problem.empty()) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) problem = Problem(path, std::strerror(errno));
  }
  if (problem.empty()) {
    sockaddr_un address = AddressOf(path);
    // The socket is made readable and writable by its owner only, whatever the umask.
    mode_t saved = umask(0177);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int error = errno;
    umask(saved);
    struct stat made {};
    if (bound != 0) {
      problem = Problem(
          path, error == EADDRINUSE ? "made by another program meanwhile" : std::strerror(error));
    } else if (fstatat(dirFd, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 ||
               !S_ISSOCK(made.st_mode)) {
      problem = Problem(path, "the socket made there is gone");
    } else if (listen(fd, static_cast<int>(MaxWatchers)) != 0) {
      problem = Problem(path, std::strerror(errno));
      unlinkat(dirFd, name.c_str(), 0);
    } else if ((made.st_mode & 07777) != 0600) {
      fchmodat(dirFd, name.c_str(), 0600, 0);
    }
    dev_ = made.st_dev;
    ino_ = made.st_ino;
  }
  if (!problem.empty()) {
    if (fd >= 0) close(fd);
    close(dirFd);
    return problem;
  }
  dirFd_ = dirFd;
  name_ = name;
  listenFd_ = fd;
  RegisterRemoveOnCrash(dirFd_, name_.c_str());
  return "";
}

void SocketMonitor::Show(const VideoScreen& screen) {
  bool bells = screen.PendingBells > 0;
  if (screen.Cells != latest_.Cells || screen.CursorColumn != latest_.CursorColumn ||
      screen.CursorLine != latest_.CursorLine || bells) {
    latest_.Cells = screen.Cells;
    latest_.CursorColumn = screen.CursorColumn;
    latest_.CursorLine = screen.CursorLine;
    ++generation_;
  }
  if (watchers_.empty()) return;
  int64_t now = MonotonicMs();
  for (auto& watcher : watchers_) {
    if (bells) {
      watcher->Bells = std::min(watcher->Bells + screen.PendingBells, VideoScreen::BellLimit);
    }
    Send(*watcher, now);
  }
  DropGone();
}

size_t SocketMonitor::Waits(MonitorWait* waits) {
  size_t count = 0;
  if (listenFd_ >= 0 && MonotonicMs() >= acceptAfterMs_) waits[count++] = {listenFd_, true, false};
  bool roomForKeys = keys_.size() < KeyQueueLimit;
  for (auto& watcher : watchers_) {
    bool write = watcher->Sent < watcher->Out.size();
    if (!roomForKeys && !write) continue;
    waits[count++] = {watcher->Fd, roomForKeys, write};
  }
  return count;
}

void SocketMonitor::Serve() {
  if (listenFd_ < 0) return;
  Accept();
  int64_t now = MonotonicMs();
  for (auto& watcher : watchers_) {
    TakeKeys(*watcher);
    Send(*watcher, now);
  }
  DropGone();
}

void SocketMonitor::Accept() {
  for (;;) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) acceptAfterMs_ = MonotonicMs() + AcceptRestMs;
      return;
    }
    struct ucred peer {};
    socklen_t size = sizeof peer;
    // Only the door's own user may watch: anyone else is closed on at once, before a byte of
    // the screen is sent.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
        peer.uid != geteuid() || watchers_.size() >= MaxWatchers) {
      close(fd);
      continue;
    }
    auto watcher = std::make_unique<Watcher>();
    watcher->Fd = fd;
    watcher->Out = monitor::EncodeHello();
    watcher->ProgressMs = MonotonicMs();
    watchers_.push_back(std::move(watcher));
  }
}

void SocketMonitor::TakeKeys(Watcher& watcher) {
  for (int reads = 0; reads < ReadsAtOnce && !watcher.Gone && keys_.size() < KeyQueueLimit;
       ++reads) {
    char bytes[ReadChunk];
    ssize_t count = recv(watcher.Fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (count <= 0) {
      watcher.Gone = true;  // the watcher has left (end of file) or its socket failed
      return;
    }
    watcher.In.Feed(std::string_view(bytes, static_cast<size_t>(count)));
    monitor::Message message;
    int64_t now = MonotonicMs();
    while (watcher.In.Next(message)) {
      if (message.Type == monitor::KeysType) watcher.Decoder.Feed(message.Payload, now);
    }
    while (watcher.Decoder.KeyWaiting()) keys_.push_back(watcher.Decoder.ReadKey());
  }
}

void SocketMonitor::QueueFrame(Watcher& watcher, int64_t now) {
  if (watcher.Sent < watcher.Out.size() || watcher.Generation == generation_) return;
  watcher.Out = monitor::EncodeFrame(latest_, watcher.Bells);
  watcher.Sent = 0;
  watcher.Bells = 0;
  watcher.Generation = generation_;
  watcher.ProgressMs = now;
}

void SocketMonitor::Send(Watcher& watcher, int64_t now) {
  while (!watcher.Gone) {
    if (watcher.Sent == watcher.Out.size()) {
      watcher.Out.clear();
      watcher.Sent = 0;
      QueueFrame(watcher, now);
      if (watcher.Out.empty()) return;
    }
    ssize_t count = send(watcher.Fd, watcher.Out.data() + watcher.Sent,
                         watcher.Out.size() - watcher.Sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count > 0) {
      watcher.Sent += static_cast<size_t>(count);
      watcher.ProgressMs = now;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Full: the rest goes when there is room; a watcher that takes nothing for long is dropped,
      // so that it holds nothing of the door's for ever.
      if (now - watcher.ProgressMs >= stallMs_) watcher.Gone = true;
      return;
    }
    watcher.Gone = true;
  }
}

void SocketMonitor::DropGone() {
  std::erase_if(watchers_, [](const std::unique_ptr<Watcher>& watcher) {
    if (!watcher->Gone) return false;
    close(watcher->Fd);
    return true;
  });
}

bool SocketMonitor::KeyWaiting() {
  if (!watchers_.empty()) {
    int64_t now = MonotonicMs();
    for (auto& watcher : watchers_) {
      watcher->Decoder.Tick(now);
      while (watcher->Decoder.KeyWaiting()) keys_.push_back(watcher->Decoder.ReadKey());
    }
  }
  return !keys_.empty();
}

uint8_t SocketMonitor::ReadKey() {
  if (keys_.empty() && !KeyWaiting()) return 0;
  uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

int SocketMonitor::PendingTimeoutMs() {
  int soonest = -1;
  if (watchers_.empty()) return soonest;
  int64_t now = MonotonicMs();
  for (auto& watcher : watchers_) {
    int ms = watcher->Decoder.PendingTimeoutMs(now);
    if (ms >= 0 && (soonest < 0 || ms < soonest)) soonest = ms;
  }
  return soonest;
}

void SocketMonitor::Close() {
  if (listenFd_ < 0) return;
  close(listenFd_);
  listenFd_ = -1;
  RemoveSocket();
  // The last frame and the end go to every watcher that takes them within the time given.
  int64_t now = MonotonicMs();
  int64_t until = now + ClosingMs;
  for (auto& watcher : watchers_) {
    Send(*watcher, now);
    if (watcher->Gone) continue;
    std::string rest = watcher->Out.substr(watcher->Sent);
    if (watcher->Generation != generation_) {
      rest += monitor::EncodeFrame(latest_, watcher->Bells);
      watcher->Generation = generation_;
    }
    rest += monitor::EncodeEnd();
    watcher->Out = std::move(rest);
    watcher->Sent = 0;
  }
  for (;;) {
    now = MonotonicMs();
    pollfd fds[MaxWatchers];
    nfds_t count = 0;
    for (auto& watcher : watchers_) {
      Send(*watcher, now);
      if (!watcher->Gone && watcher->Sent < watcher->Out.size()) {
        fds[count++] = {watcher->Fd, POLLOUT, 0};
      }
    }
    if (count == 0 || now >= until) break;
    if (poll(fds, count, static_cast<int>(until - now)) < 0 && errno != EINTR) break;
  }
  for (auto& watcher : watchers_) close(watcher->Fd);
  watchers_.clear();
  keys_.clear();
}

void SocketMonitor::RemoveSocket() {
  if (dirFd_ < 0) return;
  UnregisterRemoveOnCrash();
  struct stat there {};
  // Only the socket this door made: a file put there since is someone else's.
  if (fstatat(dirFd_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == dev_ &&
      there.st_ino == ino_) {
    unlinkat(dirFd_, name_.c_str(), 0);
  }
  close(dirFd_);
  dirFd_ = -1;
}

}  // namespace

std::unique_ptr<Monitor> MakeSocketMonitor(int stallMs) {
  return std::make_unique<SocketMonitor>(stallMs);
}

}  // namespace cordavel::platform
