// Key input from both sides, the sysop's hot keys, and the session watchdogs: time left,
// inactivity and carrier.
#include "terminal/keys.h"

#include <string>

#include "platform/platform.h"
#include "platform/signals.h"
#include "terminal/date_time.h"
#include "terminal/ending.h"
#include "terminal/serial_driver.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"

namespace cordavel {

namespace {

constexpr uint8_t Bell = 7;
constexpr uint8_t Escape = 27;

// The minute of the day that the clock's time NOW falls in.
int16_t MinuteOfDay(const platform::DateTime& now) {
  return static_cast<int16_t>(now.Hour * 60 + now.Minute);
}

// Ring the caller's bell: straight to the line when it has room, which the bell of a caller who
// takes no output does without (it moves nothing on the caller's screen).
void SendBell() {
  platform::Line* line = platform::Sys().CallerLine;
  if (line && line->RoomInOutput()) line->Transmit(Bell);
}

// Whether a local key is waiting, the ones held while the door was busy first.
bool LocalKeyWaiting() {
  if (!TerminalState.HeldLocalKeys.empty()) return true;
  platform::Keyboard* keyboard = platform::Sys().LocalKeyboard;
  return keyboard && keyboard->KeyWaiting();
}

// The next local key, the held ones first.
uint8_t ReadLocalKey() {
  std::string& held = TerminalState.HeldLocalKeys;
  if (!held.empty()) {
    auto key = static_cast<uint8_t>(held.front());
    held.erase(0, 1);
    return key;
  }
  platform::Keyboard* keyboard = platform::Sys().LocalKeyboard;
  return keyboard ? keyboard->ReadKey() : 0;
}

// Whether a caller's byte is waiting, the one held back from an escape sequence included.
bool CallerByteWaiting() {
  return TerminalState.HeldCallerByte >= 0 || RemoteKeyWaiting(TerminalState.ComPort);
}

// The caller's next byte, the held one first; called only when one is waiting.
uint8_t NextCallerByte() {
  if (TerminalState.HeldCallerByte >= 0) {
    auto byte = static_cast<uint8_t>(TerminalState.HeldCallerByte);
    TerminalState.HeldCallerByte = -1;
    return byte;
  }
  return ReceiveByte(TerminalState.ComPort);
}

// After a caller's ESC: take in the rest of a cursor or function key's sequence, as far as it
// has arrived with it (ESC [ parameters and a final byte, or ESC O and one byte), so that none
// of its letters is taken as a key. False when no sequence follows: the ESC is a key of its own.
// A byte that cannot belong to the sequence is held back as the next key.
bool SkipCallerSequence() {
  if (!CallerByteWaiting()) return false;
  uint8_t introducer = NextCallerByte();
  if (introducer != '[' && introducer != 'O') {
    TerminalState.HeldCallerByte = introducer;
    return false;
  }
  while (CallerByteWaiting()) {
    uint8_t byte = NextCallerByte();
    if (byte >= 0x40 && byte <= 0x7E) return true;  // the final byte
    if (introducer == 'O' || byte < 0x20 || byte > 0x3F) {
      TerminalState.HeldCallerByte = byte;
      return true;
    }
  }
  return true;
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
    if (!TerminalState.LocalMode && CallerByteWaiting()) return;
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

// Marks a wait for room in the output for as long as it lives.
class RoomWaitScope {
 public:
  RoomWaitScope() { TerminalState.WaitingForRoom = true; }
  ~RoomWaitScope() { TerminalState.WaitingForRoom = false; }
  RoomWaitScope(const RoomWaitScope&) = delete;
  RoomWaitScope& operator=(const RoomWaitScope&) = delete;
};

}  // namespace

// Run a hot key typed on the local keyboard; the other keys are held, in order, for GetKey.
void CheckSysopKeys() {
  platform::Keyboard* keyboard = platform::Sys().LocalKeyboard;
  if (!TerminalState.SysopKeysOn || !keyboard) return;
  while (keyboard->KeyWaiting()) {
    uint8_t key = keyboard->ReadKey();
    if (key != 0) {
      TerminalState.HeldLocalKeys.push_back(static_cast<char>(key));
      continue;
    }
    std::string code{'\0', static_cast<char>(keyboard->ReadKey())};
    if (!RunSysopKey(code)) TerminalState.HeldLocalKeys += code;
  }
}

// Wait until the caller's line has room, one session check per wake. The inactivity count runs
// as in a key wait: a caller who takes no byte for the inactivity period is inactive.
void WaitForRoom() {
  platform::Line* line = platform::Sys().CallerLine;
  platform::Waiter* waiter = platform::Sys().Wait;
  if (!line || !waiter) return;
  RoomWaitScope waitingForRoom;
  TerminalState.InactivityLeft = TerminalState.InactivityLimit;
  while (!line->RoomInOutput()) {
    {
      KeyWaitScope waiting;
      CheckSession();
    }
    CheckSysopKeys();
    if (!line->RoomInOutput()) waiter->WaitForInput(-1);
  }
}

void WaitForDevice(int maxMs) {
  CheckSession();
  CheckSysopKeys();
  if (platform::Waiter* waiter = platform::Sys().Wait) waiter->WaitForInput(maxMs);
}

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
      // A caller's bytes are never hot keys, and a 0 from the caller is just 0. A cursor or
      // function key of the caller's terminal is no key at all.
      CheckSession();
      uint8_t byte = NextCallerByte();
      if (byte != Escape || !SkipCallerSequence()) return byte;
    }
  }
  return key;
}

// Count clock minutes and watch the carrier; ends the program when the caller has gone.
void CheckSession() {
  platform::Clock* clock = platform::Sys().SystemClock;
  if (clock) {
    auto minute = MinuteOfDay(clock->Now());
    if (minute != TerminalState.LastMinute) {
      TerminalState.LastMinute = minute;
      MinuteTick();
      if (TerminalState.StatusLineOn) DrawStatusLine();
    }
  }
  if (CallerGone()) EndProgram(1);
}

// Whether the caller has gone: the carrier lost, or a hang-up or termination signal, which means
// the caller or the sysop's terminal is gone and counts in local mode too, so that a closed
// terminal never leaves the door running on its own.
bool CallerGone() {
  return (!TerminalState.LocalMode && !CarrierPresent()) || platform::HangupRequested();
}

// Whether CheckSession has anything to act on now: a new minute, a lost carrier or a hang-up.
bool SessionCheckDue() {
  platform::Clock* clock = platform::Sys().SystemClock;
  if (clock && MinuteOfDay(clock->Now()) != TerminalState.LastMinute) return true;
  return CallerGone();
}

// Whether CheckSysopKeys has a key of the local keyboard to take.
bool SysopKeyWaiting() {
  platform::Keyboard* keyboard = platform::Sys().LocalKeyboard;
  return TerminalState.SysopKeysOn && keyboard && keyboard->KeyWaiting();
}

// The once-a-minute step: time left, and inactivity while a key wait runs.
void MinuteTick() {
  TerminalState.TimeLeft = static_cast<int16_t>(TerminalState.TimeLeft - 1);
  if (TerminalState.StatusLineOn) DrawStatusLine();
  if (TerminalState.TimeLeft < 1) EndProgram(2);
  if (!TerminalState.WaitingForKey) return;
  TerminalState.InactivityLeft = static_cast<uint8_t>(TerminalState.InactivityLeft - 1);
  if (TerminalState.InactivityLeft == 1) SendBell();
  if (TerminalState.InactivityLeft == 0) {
    for (int i = 0; i < 3; ++i) SendBell();
    Delay(1000);
    EndProgram(3);
  }
}

namespace {

// The milliseconds since midnight of the clock's time NOW.
int MsOfDay(const platform::DateTime& now) {
  return ((now.Hour * 60 + now.Minute) * 60 + now.Second) * 1000 + now.Hundredths * 10;
}

}  // namespace

void WaitForCallerTerminal(int maxMs) {
  platform::Line* line = platform::Sys().CallerLine;
  platform::Clock* clock = platform::Sys().SystemClock;
  if (!line || !clock || TerminalState.LocalMode) return;
  constexpr int DayMs = 24 * 60 * 60 * 1000;
  const int start = MsOfDay(clock->Now());
  for (;;) {
    CheckSession();
    if (line->Terminal().Answered) return;
    int waited = (MsOfDay(clock->Now()) - start + DayMs) % DayMs;
    if (waited >= maxMs || !platform::Sys().Wait) return;
    platform::Sys().Wait->WaitForInput(maxMs - waited);
  }
}

}  // namespace cordavel
