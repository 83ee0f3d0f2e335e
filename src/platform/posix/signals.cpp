/*
 * Turns SIGHUP and SIGTERM into one flag that HangupRequested polls, and leaves the
 * terminal-restore calls empty.
 */
#include "platform/signals.h"

#include <signal.h>

#include <atomic>

namespace cordavel::platform {

namespace {
volatile sig_atomic_t hangup = 0;

void OnHangup(int) { hangup = 1; }
}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnHangup;
  sigemptyset(&action.sa_mask);
  // sa_flags stays zero, without SA_RESTART, so a blocked read fails with EINTR and its caller can
  // check the flag.
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool HangupRequested() { return hangup != 0; }

void RegisterTerminalRestore(int, const struct termios&) {}
void UnregisterTerminalRestore(int) {}
void RestoreTerminals() {}

}  // namespace cordavel::platform
