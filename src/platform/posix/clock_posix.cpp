#include <time.h>

#include "platform/clock.h"

namespace cordavel::platform {

namespace {

// The PC clock read from the system's local time. The door reads the clock several times for
// every key and every text, so the local time of a second is worked out once and kept (for as
// long as the zone that tzset() last set stays the same).
class SystemClock : public Clock {
 public:
  DateTime Now() override {
    struct timespec now {};
    // The coarse clock (a few milliseconds) costs a fraction of the fine one and is finer than
    // the PC clock's 55 ms tick.
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    Zone zone{timezone, daylight, {tzname[0], tzname[1]}};
    if (!known_ || now.tv_sec != second_ || !(zone == zone_)) {
      struct tm local {};
      localtime_r(&now.tv_sec, &local);
      local_.Year = local.tm_year + 1900;
      local_.Month = local.tm_mon + 1;
      local_.Day = local.tm_mday;
      local_.Hour = local.tm_hour;
      local_.Minute = local.tm_min;
      // A leap second reads as the last second of its minute, as the PC clock never shows 60.
      local_.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
      second_ = now.tv_sec;
      // Read after the conversion, which sets the zone up on its first use.
      zone_ = {timezone, daylight, {tzname[0], tzname[1]}};
      known_ = true;
    }
    DateTime result = local_;
    result.Hundredths = static_cast<int>(now.tv_nsec / 10000000);
    return result;
  }

  // The coarse clock that Now() reads changes only at the kernel's tick.
  uint64_t Tick() override {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  }

 private:
  bool known_ = false;
  time_t second_ = 0;
  // What tzset() last set: a new zone gives new values.
  struct Zone {
    long Offset;
    int Daylight;
    const char* Names[2];
    bool operator==(const Zone&) const = default;
  };
  Zone zone_{};
  DateTime local_;
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace cordavel::platform
