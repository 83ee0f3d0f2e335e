// The ends of a call that come from outside the door: the host's requests to end it (a hang-up,
// a termination, the sysop's Ctrl-C, a closed console) count as carrier loss, noticed at the next
// check, so that the exit chain runs and the work files are left as on a lost carrier. A crash
// restores the sysop's terminal first, and leaves no core file holding a caller's card number.
// Each host's layer defines these (posix/signals_posix.h and win32/signals_win32.h add what
// that host's own services need).
#pragma once

namespace cordavel::platform {

// Install the door's handlers of the host's requests to end it (once, at start-up).
void InstallSignalHandlers();

// True once one of the requests to end the call has arrived.
[[nodiscard]] bool HangupRequested();

}  // namespace cordavel::platform
