// Signals: SIGHUP and SIGTERM count as carrier loss, noticed at the next check; SIGPIPE is
// ignored (a failed write is carrier loss); a crash signal restores the sysop's terminal first.
#pragma once

#include <termios.h>

namespace cordavel::platform {

// Install the door's signal handlers (once, at start-up).
void InstallSignalHandlers();

// True once SIGHUP or SIGTERM has arrived.
bool HangupRequested();

// Terminal modes to put back on FD on every way out, the signal paths included.
void RegisterTerminalRestore(int fd, const struct termios& modes);
void UnregisterTerminalRestore(int fd);

// Put back every registered terminal's modes now (async-signal-safe).
void RestoreTerminals();

}  // namespace cordavel::platform
