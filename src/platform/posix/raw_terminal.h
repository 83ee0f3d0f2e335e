// A terminal in raw mode for the sysop's keys, for as long as the guard lives.
#pragma once

#include <termios.h>

namespace cordavel::platform {

// Puts the terminal on FD in raw mode for keys: every key arrives as typed, nothing is echoed, and
// ^C, ^Z and ^S are keys, not signals or flow control; output processing is left as it was. The
// modes are restored when the guard ends and by the signal handlers meanwhile. A descriptor that
// is no terminal is left as it is (its bytes are taken as they come).
class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  int fd_;
  struct termios saved_ {};
  bool raw_ = false;
};

}  // namespace cordavel::platform
