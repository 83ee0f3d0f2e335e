// Signals: SIGHUP, SIGTERM, SIGINT and SIGQUIT count as carrier loss (the hang-up of signals.h);
// SIGPIPE and SIGTSTP are ignored (a failed write is carrier loss); SIGWINCH ends a wait so that
// the sysop's terminal is repainted at its new size; a crash signal restores the
// sysop's terminal first. The door is not dumpable: no core file holds a caller's card number.
#pragma once

#include <signal.h>
#include <termios.h>

#include "platform/signals.h"

namespace cordavel::platform {

// Add the signals that count as a hang-up, and the window's change of size, to SET (to hold them
// back around a wait).
void AddHangupSignals(sigset_t* set);

// Holds back the hang-up signals (and the window's resize) from the look at their flags until the
// wait has begun, so that one arriving in between still ends the wait.
class HangupSignalsHeld {
 public:
  HangupSignalsHeld() {
    sigset_t hangups;
    sigemptyset(&hangups);
    AddHangupSignals(&hangups);
    pthread_sigmask(SIG_BLOCK, &hangups, &waiting_);
  }
  ~HangupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &waiting_, nullptr); }
  // The signal mask to wait with: the one in force before.
  const sigset_t* WaitingMask() const { return &waiting_; }
  HangupSignalsHeld(const HangupSignalsHeld&) = delete;
  HangupSignalsHeld& operator=(const HangupSignalsHeld&) = delete;

 private:
  sigset_t waiting_{};
};

// True when the window of the door's terminal has changed size (SIGWINCH) since the last call:
// a wait then ends at once, so that the next flush point repaints the sysop's terminal.
bool TakeWindowChange();

// Terminal modes to put back on FD on every way out, the signal paths included.
void RegisterTerminalRestore(int fd, const struct termios& modes);
void UnregisterTerminalRestore(int fd);

// The socket NAME in the directory open on DIRFD (the monitor's), removed if the door dies of a
// crash signal; one at a time, NAME at most 255 bytes.
void RegisterRemoveOnCrash(int dirFd, const char* name);
void UnregisterRemoveOnCrash();

// Put back every registered terminal's modes now (async-signal-safe).
void RestoreTerminals();

}  // namespace cordavel::platform
