// The watcher's side of the monitor on a POSIX host: one ppoll on the door's socket and this
// terminal's keyboard, the terminal raw until the watch ends.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "monitor/watch_session.h"
#include "platform/posix/raw_terminal.h"
#include "platform/posix/signals_posix.h"
#include "platform/posix/write_all.h"
#include "platform/watch.h"

namespace cordavel::platform {

namespace {

// Bytes read at once from the door and from the terminal.
constexpr size_t ReadChunk = 65536;
// Keys held for a door that does not take them; the terminal is not read meanwhile.
constexpr size_t KeyBacklog = 4096;
// How long the keys typed before the detach key may wait to reach the door.
constexpr int DetachSendMs = 500;

// Tell SESSION the size of the terminal on FD (80x25 when it has none).
void TakeWindowSize(int fd, WatchSession& session) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0) {
    session.SetWindow(size.ws_col, size.ws_row);
  } else {
    session.SetWindow(0, 0);
  }
}

// The ending of a watch whose descriptor failed with ERROR while doing WHAT.
WatchResult Failure(const char* what, int error, bool greeted) {
  return {WatchEnding::Failed, greeted, std::string(what) + ": " + std::strerror(error)};
}

// Send what waits in KEYS to SOCKET without blocking; false when the socket has failed.
bool SendKeys(int socket, std::string& keys) {
  while (!keys.empty()) {
    ssize_t sent = send(socket, keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      keys.erase(0, static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

// The watch, once the terminal is raw.
WatchResult Watch(int socket, WatchSession& session) {
  std::string keys;
  bool keyboardOpen = true;
  char bytes[ReadChunk];
  TakeWindowSize(1, session);
  for (;;) {
    bool greeted = session.CurrentState() != WatchSession::State::Greeting;
    sigset_t held;
    sigset_t waiting;
    sigemptyset(&held);
    AddHangupSignals(&held);
    pthread_sigmask(SIG_BLOCK, &held, &waiting);
    bool interrupted = HangupRequested();
    bool resized = TakeWindowChange();
    int ready = 0;
    struct pollfd fds[2] = {};
    if (!interrupted && !resized) {
      fds[0] = {socket, static_cast<short>(POLLIN | (keys.empty() ? 0 : POLLOUT)), 0};
      bool readKeys = keyboardOpen && keys.size() < KeyBacklog;
      fds[1] = {readKeys ? 0 : -1, POLLIN, 0};
      ready = ppoll(fds, 2, nullptr, &waiting);
    }
    int pollError = errno;
    pthread_sigmask(SIG_SETMASK, &waiting, nullptr);
    if (interrupted) return {WatchEnding::Interrupted, greeted, ""};
    if (resized) {
      TakeWindowSize(1, session);
      if (int error = WriteAll(1, session.Refresh()); error != 0) {
        return Failure("the terminal", error, greeted);
      }
      continue;
    }
    if (ready < 0) {
      if (pollError == EINTR) continue;
      return Failure("poll", pollError, greeted);
    }
    if (fds[1].revents) {
      ssize_t count = read(0, bytes, sizeof bytes);
      if (count > 0) {
        keys += session.FromTerminal(std::string_view(bytes, static_cast<size_t>(count)));
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        keyboardOpen = false;  // nothing more to type: the watch goes on, looking only
      }
      if (session.Detached()) {
        // The keys typed before the detach key still reach the door, if it takes them soon.
        if (!keys.empty()) (void)WriteAll(socket, keys, DetachSendMs);
        return {WatchEnding::Detached, greeted, ""};
      }
    }
    if (fds[0].revents & POLLOUT) {
      if (!SendKeys(socket, keys)) return {WatchEnding::DoorGone, greeted, ""};
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t count = recv(socket, bytes, sizeof bytes, 0);
      if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (count < 0 && errno != ECONNRESET) return Failure("the door's socket", errno, greeted);
      if (count <= 0) return {WatchEnding::DoorGone, greeted, ""};
      std::string paint = session.FromDoor(std::string_view(bytes, static_cast<size_t>(count)));
      if (int error = WriteAll(1, paint); error != 0) return Failure("the terminal", error, true);
      if (session.CurrentState() == WatchSession::State::Ended) {
        return {WatchEnding::CallEnded, true, ""};
      }
      if (session.CurrentState() == WatchSession::State::Broken) {
        return {WatchEnding::Broken, greeted, ""};
      }
    }
  }
}

}  // namespace

int ConnectMonitor(const std::string& path, std::string* error) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    *error = path.empty() ? "no path" : "too long for a socket's path";
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    int failure = errno;
    close(fd);
    *error = failure == ECONNREFUSED ? "no door listens there (the socket of a door that has ended)"
                                     : std::strerror(failure);
    return -1;
  }
  // Whoever listens must be this user or root: a socket planted by another user in a shared
  // directory is shown nothing of this terminal, and sent none of its keys.
  struct ucred peer {};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) {
    *error = std::string("cannot tell who listens there: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  if (peer.uid != geteuid() && peer.uid != 0) {
    *error = "listened on by another user (uid " + std::to_string(peer.uid) +
             "), not a door of yours: not watched";
    close(fd);
    return -1;
  }
  return fd;
}

WatchResult WatchMonitor(int socket, SysopCharset charset) {
  InstallSignalHandlers();
  // Sends never block: keys wait while the door takes none.
  fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
  WatchResult result;
  WatchSession session(charset);
  {
    RawTerminal raw(0);
    result = Watch(socket, session);
    // The terminal is handed back as the door leaves the sysop's: the last screen stays.
    if (int error = WriteAll(1, session.Leave()); error != 0 && result.Detail.empty()) {
      result = Failure("the terminal", error, result.Greeted);
    }
  }
  close(socket);
  return result;
}

std::vector<std::string> FindMonitorSockets() {
  // Only the node directories the door makes (NODE<N>) are looked in, for the socket it makes
  // there: a socket anywhere else may be any program's.
  std::vector<std::string> candidates;
  DIR* listing = opendir(".");
  if (!listing) return candidates;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.size() <= 4 || !name.starts_with("NODE") ||
        !std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    std::string path = name + "/cordavel.sock";
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) candidates.push_back(path);
  }
  closedir(listing);
  std::vector<std::string> live;
  for (const std::string& path : candidates) {
    std::string error;
    int fd = ConnectMonitor(path, &error);
    if (fd < 0) continue;
    close(fd);
    live.push_back(path);
  }
  std::sort(live.begin(), live.end());
  return live;
}

}  // namespace cordavel::platform
