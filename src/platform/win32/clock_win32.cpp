#include <windows.h>

#include "platform/clock.h"

namespace cordavel::platform {

namespace {

// The PC clock read from the system's local time. The door reads the clock several times for
// every key and every text, so the local time of a second is worked out once and kept.
class SystemClock : public Clock {
 public:
  DateTime Now() override {
    uint64_t now = Tick();
    uint64_t second = now / TicksPerSecond;
    if (!known_ || second != second_) {
      FILETIME whole{};
      ULARGE_INTEGER at{};
      at.QuadPart = second * TicksPerSecond;
      whole.dwLowDateTime = at.LowPart;
      whole.dwHighDateTime = at.HighPart;
      SYSTEMTIME utc{};
      SYSTEMTIME local{};
      // The zone's rule for that date, summer time included.
      if (FileTimeToSystemTime(&whole, &utc) &&
          SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        local_.Year = local.wYear;
        local_.Month = local.wMonth;
        local_.Day = local.wDay;
        local_.Hour = local.wHour;
        local_.Minute = local.wMinute;
        // A leap second reads as the last second of its minute, as the PC clock never shows 60.
        local_.Second = local.wSecond > 59 ? 59 : local.wSecond;
      }
      second_ = second;
      known_ = true;
    }
    DateTime result = local_;
    result.Hundredths = static_cast<int>(now % TicksPerSecond / (TicksPerSecond / 100));
    return result;
  }

  // The system's time in 100-nanosecond units since 1601, which moves at the system's tick.
  uint64_t Tick() override {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  }

 private:
  static constexpr uint64_t TicksPerSecond = 10000000;
  bool known_ = false;
  uint64_t second_ = 0;
  DateTime local_;
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace cordavel::platform
