#include "platform/posix/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/write_all.h"

extern char** environ;

namespace cordavel::platform {

int SpawnWithInputPipe(const std::vector<std::string>& words,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       bool newSession, pid_t& pid, int& input) {
  if (words.empty()) return ENOENT;
  std::vector<std::string> argvText = words;
  std::vector<char*> argv;
  for (std::string& word : argvText) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The door's environment with each of ENVIRONMENT's names replaced.
  std::vector<std::string> settings;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view setting = *entry;
    bool replaced = false;
    for (const auto& [name, value] : environment) {
      replaced = replaced || (setting.starts_with(name) && setting.size() > name.size() &&
                              setting[name.size()] == '=');
    }
    if (!replaced) settings.emplace_back(setting);
  }
  for (const auto& [name, value] : environment) settings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  // A command started without any of these settings could write to the caller's line or hold
  // the caller's connection, so a failure to make one is a failure to start it.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool actionsMade = posix_spawn_file_actions_init(&actions) == 0;
  bool attributesMade = posix_spawnattr_init(&attributes) == 0;
  int failure = actionsMade && attributesMade ? 0 : ENOMEM;
  if (failure == 0) failure = posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  if (failure == 0) {
    failure = posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (failure == 0) failure = posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A descriptor the door inherited without close-on-exec (the caller's socket of --line fd:N)
    // would otherwise keep the caller's connection open for as long as the command runs.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  if (failure == 0) failure = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  // The door ignores some signals (SIGPIPE, SIGTSTP); a command would inherit that.
  sigset_t defaults, mask;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  sigemptyset(&mask);
  if (failure == 0) failure = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (failure == 0) failure = posix_spawnattr_setsigmask(&attributes, &mask);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
  if (newSession) flags |= POSIX_SPAWN_SETSID;
#else
  if (newSession) flags |= POSIX_SPAWN_SETPGROUP;
#endif
  if (failure == 0) failure = posix_spawnattr_setflags(&attributes, flags);

  if (failure == 0) {
    failure = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  }
  if (actionsMade) posix_spawn_file_actions_destroy(&actions);
  if (attributesMade) posix_spawnattr_destroy(&attributes);
  close(ends[0]);
  if (failure != 0) {
    close(ends[1]);
    return failure;
  }
  input = ends[1];
  return 0;
}

namespace {

// Holds SIGPIPE back while the door writes to a command's pipe, so that a command that has
// ended makes the write fail rather than the door end; the SIGPIPE the write itself raised is
// taken away again, one that was pending before is left.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipeSignal_);
    sigaddset(&pipeSignal_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previousMask_);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalHeld() {
    if (failure_ == EPIPE && !alreadyPending_) {
      struct timespec noWait {};
      sigtimedwait(&pipeSignal_, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
  // The writes ended with FAILURE (an errno value, 0 for none).
  void Ended(int failure) { failure_ = failure; }

 private:
  sigset_t pipeSignal_{};
  sigset_t previousMask_{};
  bool alreadyPending_ = false;
  int failure_ = 0;
};

}  // namespace

ssize_t WriteSomeToCommand(int fd, std::string_view bytes) {
  size_t written = 0;
  int failure = 0;
  {
    PipeSignalHeld held;
    while (written < bytes.size()) {
      ssize_t part = write(fd, bytes.data() + written, bytes.size() - written);
      if (part > 0) {
        written += static_cast<size_t>(part);
        continue;
      }
      if (part < 0 && errno == EINTR) continue;
      if (part < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      failure = part == 0 ? EPIPE : errno;
      break;
    }
    held.Ended(failure);
  }
  if (failure != 0) {
    errno = failure;
    return -1;
  }
  return static_cast<ssize_t>(written);
}

bool WriteToCommand(int fd, std::string_view bytes, int stallMs) {
  PipeSignalHeld held;
  int failure = WriteAll(fd, bytes, stallMs);
  held.Ended(failure);
  return failure == 0;
}

}  // namespace cordavel::platform
