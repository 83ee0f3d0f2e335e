// The ends of a call on Windows: Ctrl-C and Ctrl-Break at the sysop's console, the console
// closed, the user logged off and the system shut down count as carrier loss (the hang-up of
// signals.h). A crash puts the consoles' modes back and shows no error box, which would hold a
// node's caller until someone closed it.
#pragma once

#include <windows.h>

#include "platform/signals.h"

namespace cordavel::platform {

// An event, set once a request to end the call has arrived, for a wait to wait on beside its other
// handles (made by InstallSignalHandlers; null before).
[[nodiscard]] HANDLE HangupEvent();

// Console modes to put back on CONSOLE on every way out, a crash included.
void RegisterConsoleRestore(HANDLE console, DWORD mode);
void UnregisterConsoleRestore(HANDLE console);

// Put back every registered console's mode now.
void RestoreConsoles();

}  // namespace cordavel::platform
