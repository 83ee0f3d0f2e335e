#include "platform/win32/signals_win32.h"

#include <atomic>
#include <cstdlib>

namespace cordavel::platform {

namespace {

std::atomic<bool> hangup{false};
HANDLE hangupEvent = nullptr;

// The consoles to put back, in a fixed table that a crash can walk without allocating.
constexpr int MaxConsoles = 4;

struct ConsoleRestore {
  std::atomic<bool> Used{false};
  HANDLE Console = nullptr;
  DWORD Mode = 0;
};

ConsoleRestore consoles[MaxConsoles];

// The console's requests to end: each is a hang-up. Windows ends the process once the handler of
// a closed console, a log-off or a shutdown returns, so that handler waits instead: the door's
// own thread runs the exit chain meanwhile and ends the process (or the system does, when its
// grace period is over).
BOOL WINAPI OnConsoleEvent(DWORD kind) {
  switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  hangup = true;
  if (hangupEvent != nullptr) SetEvent(hangupEvent);
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}

// A crash: the consoles are put back, then the process ends as it would have.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreConsoles();
  return EXCEPTION_CONTINUE_SEARCH;
}

void RestoreAtExit() {
  RestoreConsoles();
}

}  // namespace

void InstallSignalHandlers() {
  if (hangupEvent == nullptr) hangupEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // No error box for a crash or a missing disk: a door has nobody to answer it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(OnCrash);
  static bool atExitInstalled = false;
  if (!atExitInstalled) {
    std::atexit(RestoreAtExit);
    atExitInstalled = true;
  }
}

bool HangupRequested() {
  return hangup;
}

HANDLE HangupEvent() {
  return hangupEvent;
}

void RegisterConsoleRestore(HANDLE console, DWORD mode) {
  ConsoleRestore* slot = nullptr;
  for (ConsoleRestore& entry : consoles) {
    if (entry.Used && entry.Console == console) {
      slot = &entry;
      break;
    }
    if (!entry.Used && !slot) slot = &entry;
  }
  if (!slot) return;  // more consoles than the door ever opens
  // The entry is out of use while it is written, so a crash never sees half of it.
  slot->Used = false;
  slot->Console = console;
  slot->Mode = mode;
  slot->Used = true;
}

void UnregisterConsoleRestore(HANDLE console) {
  for (ConsoleRestore& entry : consoles) {
    if (entry.Used && entry.Console == console) entry.Used = false;
  }
}

void RestoreConsoles() {
  for (ConsoleRestore& entry : consoles) {
    if (entry.Used) SetConsoleMode(entry.Console, entry.Mode);
  }
}

}  // namespace cordavel::platform
