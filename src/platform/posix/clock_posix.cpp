#include <time.h>

#include "platform/clock.h"

namespace cordavel::platform {

namespace {

// The PC clock read from the system's local time.
class SystemClock : public Clock {
 public:
  DateTime Now() override {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    DateTime result;
    result.Year = local.tm_year + 1900;
    result.Month = local.tm_mon + 1;
    result.Day = local.tm_mday;
    result.Hour = local.tm_hour;
    result.Minute = local.tm_min;
    // A leap second reads as the last second of its minute, as the PC clock never shows 60.
    result.Second = local.tm_sec > 59 ? 59 : local.tm_sec;
    result.Hundredths = static_cast<int>(now.tv_nsec / 10000000);
    return result;
  }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace cordavel::platform
