// The local clock for the benchmark programs (the door's own clock is chosen at start-up).
#pragma once

#include <time.h>

#include "platform/clock.h"

namespace cordavel::bench {

class LocalClock : public platform::Clock {
 public:
  platform::DateTime Now() override {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    platform::DateTime time;
    time.Year = local.tm_year + 1900;
    time.Month = local.tm_mon + 1;
    time.Day = local.tm_mday;
    time.Hour = local.tm_hour;
    time.Minute = local.tm_min;
    time.Second = local.tm_sec;
    time.Hundredths = static_cast<int>(now.tv_nsec / 10000000L);
    return time;
  }
};

}  // namespace cordavel::bench
