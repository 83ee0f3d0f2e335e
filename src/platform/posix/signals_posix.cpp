#include "platform/posix/signals_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cordavel::platform {

namespace {

volatile sig_atomic_t hangup = 0;
volatile sig_atomic_t windowChanged = 0;

// The terminals to put back, in a fixed table that a signal handler can walk without allocating.
constexpr int MaxTerminals = 4;

struct TerminalRestore {
  volatile sig_atomic_t Used = 0;
  int Fd = -1;
  struct termios Modes {};
};

TerminalRestore terminals[MaxTerminals];

// The monitor's socket, to remove on a crash.
volatile sig_atomic_t removeUsed = 0;
int removeDirFd = -1;
char removeName[256];

// Signals that end the call like a hang-up: the exit chain runs and the work files are left as
// on a lost carrier, instead of the process dying in the middle of a write.
constexpr int HangupSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// Signals that end the door at once: the terminal is restored, then the signal's own action
// (plain termination; no core, as the process is not dumpable) goes ahead.
constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGXCPU, SIGXFSZ};

void OnHangup(int) {
  hangup = 1;
}

void OnWindowChange(int) {
  windowChanged = 1;
}

void OnFatal(int signo) {
  int savedErrno = errno;
  RestoreTerminals();
  if (removeUsed) unlinkat(removeDirFd, removeName, 0);
  // The handler was reset to the default on entry and the signal is not blocked, so this ends
  // the process the way the signal would have without the handler.
  raise(signo);
  errno = savedErrno;
}

void RestoreAtExit() {
  RestoreTerminals();
}

}  // namespace

void InstallSignalHandlers() {
  // The door holds card numbers in memory: no core file, no ptrace by another user, for the
  // whole call.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  struct sigaction hangupAction {};
  hangupAction.sa_handler = OnHangup;
  sigemptyset(&hangupAction.sa_mask);
  // No SA_RESTART: a wait in progress returns at once, so the hang-up is noticed promptly.
  for (int signo : HangupSignals) sigaction(signo, &hangupAction, nullptr);
  signal(SIGPIPE, SIG_IGN);
  struct sigaction windowAction {};
  windowAction.sa_handler = OnWindowChange;
  sigemptyset(&windowAction.sa_mask);
  // Restarted: a resize interrupts no file operation; the waits look at it themselves.
  windowAction.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &windowAction, nullptr);
  // The sysop's terminal is raw, so a stop can only come from outside; a stopped door would
  // hold the caller's line with no watchdog running. A door started in the background stops the
  // same way at its first write, mode change or read of its terminal: those go on instead (a read
  // then fails, which ends that terminal's keys).
  signal(SIGTSTP, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);

  struct sigaction fatalAction {};
  fatalAction.sa_handler = OnFatal;
  sigemptyset(&fatalAction.sa_mask);
  fatalAction.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signo : FatalSignals) sigaction(signo, &fatalAction, nullptr);

  static bool atExitInstalled = false;
  if (!atExitInstalled) {
    std::atexit(RestoreAtExit);
    atExitInstalled = true;
  }
}

bool HangupRequested() {
  return hangup != 0;
}

void AddHangupSignals(sigset_t* set) {
  for (int signo : HangupSignals) sigaddset(set, signo);
  sigaddset(set, SIGWINCH);
}

bool TakeWindowChange() {
  if (windowChanged == 0) return false;
  windowChanged = 0;
  return true;
}

void RegisterTerminalRestore(int fd, const struct termios& modes) {
  TerminalRestore* slot = nullptr;
  for (TerminalRestore& entry : terminals) {
    if (entry.Used && entry.Fd == fd) {
      slot = &entry;
      break;
    }
    if (!entry.Used && !slot) slot = &entry;
  }
  if (!slot) return;  // more terminals than the door ever opens
  // The entry is out of use while it is written, so a signal never sees half of it.
  slot->Used = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot->Fd = fd;
  slot->Modes = modes;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot->Used = 1;
}

void UnregisterTerminalRestore(int fd) {
  for (TerminalRestore& entry : terminals) {
    if (entry.Used && entry.Fd == fd) entry.Used = 0;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void RegisterRemoveOnCrash(int dirFd, const char* name) {
  removeUsed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  size_t length = strnlen(name, sizeof removeName - 1);
  std::memcpy(removeName, name, length);
  removeName[length] = '\0';
  removeDirFd = dirFd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  removeUsed = 1;
}

void UnregisterRemoveOnCrash() {
  removeUsed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void RestoreTerminals() {
  for (TerminalRestore& entry : terminals) {
    if (!entry.Used) continue;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tcsetattr(entry.Fd, TCSANOW, &entry.Modes);
  }
}

}  // namespace cordavel::platform
