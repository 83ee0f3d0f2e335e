// Waiting without busy loops: every wait of the door blocks here on the local keyboard and the
// caller's line, never past the next change of the clock's minute.
#pragma once

#include <memory>

namespace cordavel::platform {

class Waiter {
 public:
  virtual ~Waiter() = default;
  // A flush point, then block until a local key or a byte from the line may be waiting, the line
  // hangs up, the clock's minute changes, or MAX_MS pass.
  virtual void WaitForInput(int maxMs) = 0;
  // A flush point, then sleep MS milliseconds.
  virtual void Pause(int ms) = 0;
};

[[nodiscard]] std::unique_ptr<Waiter> MakePollWaiter();

}  // namespace cordavel::platform
