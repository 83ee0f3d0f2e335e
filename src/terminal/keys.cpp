// Key input from both sides, the sysop's hot keys, and the session watchdogs: time left,
// inactivity and carrier.
#include "terminal/keys.h"

#include <string>

#include "platform/platform.h"
#include "platform/signals.h"
#include "terminal/display_file.h"
#include "terminal/ending.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"

namespace cordavel {

namespace {

constexpr uint8_t Bell = 7;

bool LocalKeyWaiting() {
  platform::Keyboard* keyboard = platform::Sys().LocalKeyboard;
  return keyboard && keyboard->KeyWaiting();
}

uint8_t ReadLocalKey() {
  platform::Keyboard* keyboard = platform::Sys().LocalKeyboard;
  return keyboard ? keyboard->ReadKey() : 0;
}

// Block until a key, a byte, a hang-up or the next minute change may be there.
void WaitForInput() {
  if (platform::Sys().Wait) platform::Sys().Wait->WaitForInput(-1);
}

// Marks a key wait in progress for as long as it lives, so that an ending raised inside the wait
// leaves the exit chain with no key wait running.
class KeyWaitScope {
 public:
  KeyWaitScope() { TerminalState.WaitingForKey = true; }
  ~KeyWaitScope() { TerminalState.WaitingForKey = false; }
  KeyWaitScope(const KeyWaitScope&) = delete;
  KeyWaitScope& operator=(const KeyWaitScope&) = delete;
};

// Wait, one session check per pass, until a key is waiting on either side.
void WaitForKey() {
  for (;;) {
    {
      KeyWaitScope waiting;
      CheckSession();
    }
    if (LocalKeyWaiting()) return;
    if (!TerminalState.LocalMode && RemoteKeyWaiting(TerminalState.ComPort)) return;
    WaitForInput();
  }
}

// Run the hot-key procedure for CODE, if the table has it; true when one ran.
bool RunSysopKey(const std::string& code) {
  for (size_t i = 0; i < TerminalState.SysopKeyCodes.size(); ++i) {
    if (TerminalState.SysopKeyCodes[i] == code) {
      if (TerminalState.SysopKeyProcs[i]) TerminalState.SysopKeyProcs[i]();
      return true;
    }
  }
  return false;
}

}  // namespace

// Wait for one key from either side and return it; runs the sysop hot keys and the watchdogs.
uint8_t GetKey() {
  uint8_t key = 0;
  TerminalState.ExtendedKey = false;
  while (key == 0) {
    CheckSession();
    std::string code;
    TerminalState.InactivityLeft = TerminalState.InactivityLimit;
    WaitForKey();
    TerminalState.KeyFromLocal = LocalKeyWaiting();
    if (TerminalState.KeyFromLocal) {
      uint8_t k = ReadLocalKey();
      if (k != 0) return k;
      // Without the hot keys the scan code stays behind and comes as the next key.
      if (!TerminalState.SysopKeysOn) return 0;
      uint8_t scanCode = ReadLocalKey();
      code = std::string{'\0', static_cast<char>(scanCode)};
      key = scanCode;
      TerminalState.ExtendedKey = true;
      if (RunSysopKey(code)) {
        key = 0;
        TerminalState.ExtendedKey = false;
      }
    } else {
      // A caller's bytes are never hot keys, and a 0 from the caller is just 0.
      CheckSession();
      return ReceiveByte(TerminalState.ComPort);
    }
  }
  return key;
}

// Count clock minutes and watch the carrier; ends the program when the caller has gone.
void CheckSession() {
  platform::Clock* clock = platform::Sys().SystemClock;
  if (clock) {
    platform::DateTime now = clock->Now();
    auto minute = static_cast<int16_t>(now.Hour * 60 + now.Minute);
    if (minute != TerminalState.LastMinute) {
      TerminalState.LastMinute = minute;
      MinuteTick();
      if (TerminalState.StatusLineOn) DrawStatusLine();
    }
  }
  // A hang-up or termination signal means the caller, or the sysop's terminal, is gone: it
  // counts as a lost carrier in local mode too, so a closed terminal never leaves the door
  // running on its own.
  if ((!TerminalState.LocalMode && !CarrierPresent()) || platform::HangupRequested()) {
    EndProgram(1);
  }
}

// The once-a-minute step: time left, and inactivity while a key wait runs.
void MinuteTick() {
  TerminalState.TimeLeft = static_cast<int16_t>(TerminalState.TimeLeft - 1);
  if (TerminalState.StatusLineOn) DrawStatusLine();
  if (TerminalState.TimeLeft < 1) EndProgram(2);
  if (!TerminalState.WaitingForKey) return;
  TerminalState.InactivityLeft = static_cast<uint8_t>(TerminalState.InactivityLeft - 1);
  if (TerminalState.InactivityLeft == 1) SendByte(Bell);
  if (TerminalState.InactivityLeft == 0) {
    for (int i = 0; i < 3; ++i) SendByte(Bell);
    Delay(1000);
    EndProgram(3);
  }
}

}  // namespace cordavel
