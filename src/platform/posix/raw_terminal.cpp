#include "platform/posix/raw_terminal.h"

#include "platform/posix/signals_posix.h"

namespace cordavel::platform {

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (tcgetattr(fd_, &saved_) != 0) return;
  struct termios raw = saved_;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Registered first, so that a signal arriving in between still finds the modes to restore.
  RegisterTerminalRestore(fd_, saved_);
  if (tcsetattr(fd_, TCSANOW, &raw) == 0) {
    raw_ = true;
  } else {
    UnregisterTerminalRestore(fd_);
  }
}

RawTerminal::~RawTerminal() {
  if (!raw_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  UnregisterTerminalRestore(fd_);
}

}  // namespace cordavel::platform
