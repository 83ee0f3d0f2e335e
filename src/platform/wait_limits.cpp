/*
 * Plain arithmetic on milliseconds; nothing here reads a clock or blocks.
 */
#include "platform/wait_limits.h"

#include <algorithm>

namespace cordavel::platform {

int MsToNextMinute(const DateTime& now) {
  // Second 59, hundredths 50 gives 60000 - 59500 = 500.
  int ms = 60000 - (now.Second * 1000 + now.Hundredths * 10);
  return std::max(ms, 10);
}

int WaitTimeoutMs(int maxMs, int toMinute, int pendingKeyMs, int watchMs) {
  int timeout = -1;
  // Limits -1, 500, -1, 250 give 500, then 250; a 0 beats every other limit.
  for (int limit : {maxMs, toMinute, pendingKeyMs, watchMs})
    if (limit >= 0 && (timeout < 0 || limit < timeout)) timeout = limit;
  return timeout;
}

}  // namespace cordavel::platform
