// The toolkit's record of run-time switches and counters, one for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "terminal/caller_screen.h"

namespace cordavel {

using KeyProc = void (*)();

struct TerminalStateRecord {
  bool LocalMode = true;
  uint8_t ComPort = 0;
  bool FossilActive = false;
  bool OutputBuffered = false;
  uint8_t Graphics = 0;
  bool StatusLineOn = false;
  std::string StatusText2;  // at most 78 characters
  char NodeChar = '1';
  uint8_t CurrentBack = 0;
  uint8_t CurrentFore = 15;
  uint8_t CurrentBlink = 0;
  int16_t TimeLeft = 5;
  uint8_t InactivityLimit = 5;
  uint8_t InactivityLeft = 5;
  bool WaitingForKey = false;
  int16_t LastMinute = 0;
  uint8_t ScreenLines = 24;
  // The caller's screen is cleared with the form feed byte even in ANSI mode (--clear ff), for a
  // terminal that clears on it and not on ESC[2J.
  bool FormFeedClear = false;
  // The caller's screen as the bytes sent so far leave it (the door's own model of it).
  CallerScreen CallerShown;
  // The rows of the caller's window as its telnet client last reported them (0: not reported).
  int CallerRows = 0;
  bool ExtendedKey = false;
  bool KeyFromLocal = false;
  // A caller's byte read while looking for the end of an escape sequence, and not part of it:
  // the next key. -1 when there is none.
  int16_t HeldCallerByte = -1;
  // Local keys read while the door waited for the caller to take its output, and no hot key:
  // the next keys of GetKey, in the order typed.
  std::string HeldLocalKeys;
  // A wait for room in the caller's output is running (output sent meanwhile is not waited for).
  bool WaitingForRoom = false;
  // The exit chain is running: output no longer waits for a caller who does not read.
  bool Ending = false;
  bool SysopKeysOn = false;
  // Entries 1..20 of the hot-key table live at indexes 0..19.
  std::array<std::string, 20> SysopKeyCodes;  // each at most 2 characters: NUL, scan code
  std::array<KeyProc, 20> SysopKeyProcs{};
  KeyProc ExitHook = nullptr;
};

extern TerminalStateRecord TerminalState;

}  // namespace cordavel
