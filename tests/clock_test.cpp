#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace cordavel {
namespace {

// The time zone set for one test and put back afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* value = std::getenv("TZ")) saved_ = value;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// The second the system clock reads, from the same coarse real-time clock the door reads.
time_t RealTimeSecond() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now.tv_sec;
}

TEST(SystemClock, GivesTheDateAndTimeOfTheLocalZone) {
  struct Case {
    const char* zone;
    int offsetHours;  // local time minus universal time
  } cases[] = {{"UTC0", 0}, {"XYZ-5", 5}, {"XYZ+11", -11}};
  auto clock = platform::MakeSystemClock();
  for (const auto& c : cases) {
    TimeZone zone(c.zone);
    // Read the clock between two readings of the second from the system clock it reads itself
    // (another clock can stand a tick apart from it), until both are the same second.
    bool compared = false;
    for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
      time_t before = RealTimeSecond();
      platform::DateTime now = clock->Now();
      time_t after = RealTimeSecond();
      if (before != after) continue;
      time_t shifted = before + c.offsetHours * 3600;
      struct tm want {};
      gmtime_r(&shifted, &want);
      EXPECT_EQ(now.Year, want.tm_year + 1900) << c.zone;
      EXPECT_EQ(now.Month, want.tm_mon + 1) << c.zone;
      EXPECT_EQ(now.Day, want.tm_mday) << c.zone;
      EXPECT_EQ(now.Hour, want.tm_hour) << c.zone;
      EXPECT_EQ(now.Minute, want.tm_min) << c.zone;
      EXPECT_EQ(now.Second, want.tm_sec) << c.zone;
      EXPECT_GE(now.Hundredths, 0);
      EXPECT_LE(now.Hundredths, 99);
      compared = true;
    }
    EXPECT_TRUE(compared) << c.zone;
  }
}

TEST(SystemClock, ItsTickMovesWheneverItsTimeDoes) {
  // A look skipped while the tick stands must never miss a change of the time: each reading
  // is taken between two ticks, and two readings that differ never have one tick around both.
  auto clock = platform::MakeSystemClock();
  struct Reading {
    uint64_t before;
    platform::DateTime now;
    uint64_t after;
  };
  auto read = [&] {
    Reading r;
    r.before = clock->Tick();
    r.now = clock->Now();
    r.after = clock->Tick();
    return r;
  };
  auto same = [](const platform::DateTime& a, const platform::DateTime& b) {
    return a.Second == b.Second && a.Minute == b.Minute && a.Hundredths == b.Hundredths;
  };
  Reading last = read();
  int changes = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
  while (std::chrono::steady_clock::now() < until) {
    Reading next = read();
    EXPECT_LE(last.after, next.before);
    if (!same(last.now, next.now)) {
      ++changes;
      EXPECT_NE(last.before, next.after);
    }
    last = next;
  }
  EXPECT_GT(changes, 0);  // the time moved at least once in 60 ms (its hundredths)
}

}  // namespace
}  // namespace cordavel
