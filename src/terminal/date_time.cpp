// The door's date and time texts and its pauses, read from the platform's clock and waiter.
#include "terminal/date_time.h"

#include <cstdio>

#include "platform/platform.h"

namespace cordavel {

// Today's date as mm-dd-yy.
std::string DateText() {
  platform::DateTime now = TimeNow();
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", now.Month, now.Day, now.Year % 100);
  return text;
}

// The time of day as hh:mm:ss.
std::string TimeText() {
  platform::DateTime now = TimeNow();
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.Hour, now.Minute, now.Second);
  return text;
}

// The local date and time now.
platform::DateTime TimeNow() {
  platform::Clock* clock = platform::Sys().SystemClock;
  return clock ? clock->Now() : platform::DateTime{};
}

// Wait MS milliseconds.
void Delay(int ms) {
  if (platform::Sys().Wait) platform::Sys().Wait->Pause(ms);
}

}  // namespace cordavel
