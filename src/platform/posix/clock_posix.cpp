#include <time.h>

#include "platform/clock.h"

namespace cordavel::platform {

namespace {

// The PC clock read from the system's local time. The door reads the clock several times for
// every key and every text, so the local time of a second is worked out once and kept.
class SystemClock : public Clock {
 public:
  DateTime Now() override {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (!known_ || now.tv_sec != second_) {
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
      known_ = true;
    }
    DateTime result = local_;
    result.Hundredths = static_cast<int>(now.tv_nsec / 10000000);
    return result;
  }

 private:
  bool known_ = false;
  time_t second_ = 0;
  DateTime local_;
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace cordavel::platform
