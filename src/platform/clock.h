// The PC clock: local date and time of day.
#pragma once

#include <cstdint>
#include <memory>

namespace cordavel::platform {

struct DateTime {
  int Year = 1992;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The local date and time now.
  [[nodiscard]] virtual DateTime Now() = 0;
  // A count that moves on whenever Now() may answer differently: the system's clock moves in
  // ticks of a few milliseconds. A clock that cannot tell moves it on at every call.
  [[nodiscard]] virtual uint64_t Tick() { return ++calls_; }

 private:
  uint64_t calls_ = 0;
};

[[nodiscard]] std::unique_ptr<Clock> MakeSystemClock();

}  // namespace cordavel::platform
