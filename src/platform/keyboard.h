// The sysop's local keyboard, as the PC BIOS gave it: is a key waiting, read a key; a two-byte
// key (Alt-letter, function or cursor key) arrives as 0 and then its scan code.
#pragma once

#include <cstdint>
#include <memory>

#include "console/scan_codes.h"

namespace cordavel::platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Whether a key is waiting (never blocks). A terminal found with nothing to read is looked at
  // again only after a millisecond, so that asking once a line of a long screen costs nothing.
  [[nodiscard]] virtual bool KeyWaiting() = 0;
  // Take in, without waiting, what the terminal has sent: a wait found its descriptor ready.
  virtual void TakeIn() { static_cast<void>(KeyWaiting()); }
  // The next key; after a 0 the next read gives the scan code. Only called when a key waits.
  [[nodiscard]] virtual uint8_t ReadKey() = 0;
  // The descriptor to wait on for keys, or -1 when there is no keyboard.
  [[nodiscard]] virtual int WaitDescriptor() const = 0;
  // Milliseconds until a pending lone ESC becomes a key of its own, or -1 when none is pending.
  [[nodiscard]] virtual int PendingTimeoutMs() = 0;
};

// The keyboard of the terminal open on FD, put in raw mode until the keyboard is destroyed (and
// restored on every other way out too: see signals.h).
[[nodiscard]] std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd);
// The same, with the time in nanoseconds of a monotonic clock read from MONOTONICNS, for the
// lone-ESC wait and the quiet time alike (tests).
[[nodiscard]] std::unique_ptr<Keyboard> MakeTerminalKeyboard(int fd, int64_t (*monotonicNs)());

// No local keyboard: the door runs headless.
[[nodiscard]] std::unique_ptr<Keyboard> MakeNoKeyboard();

}  // namespace cordavel::platform
