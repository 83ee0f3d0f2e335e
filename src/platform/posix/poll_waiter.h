// The door's waits on a POSIX host: poll() on the local keyboard, the caller's line and the
// monitor's sockets, never past the next change of the clock's minute. A line that can hang up
// without waking the wait (a serial device whose carrier drops) is looked at again at least every
// quarter of a second; every other line wakes the wait itself when it hangs up, so an idle door
// sleeps until a key, a byte, a watcher, a hang-up, a signal or the next minute.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/waiter.h"

namespace cordavel::platform {

// The longest single wait on a line whose carrier has to be watched.
constexpr int WaitCapMs = 250;

// Milliseconds from NOW until the clock's minute next changes (at least 10, so a clock that
// reads second 60 is not polled in a tight loop).
[[nodiscard]] int MsToNextMinute(const DateTime& now);

// How long one wait may block: the least of the limits that are not negative, or -1 (no limit)
// when all are.
[[nodiscard]] int WaitTimeoutMs(int maxMs, int toMinute, int pendingKeyMs, int watchMs);

// A waiter whose waits last at most WATCH_MS while the line's carrier needs watching, and at
// most LONGEST_MS in any case (-1: no such limit). The door's waiter is (WaitCapMs, -1).
[[nodiscard]] std::unique_ptr<Waiter> MakePollWaiter(int watchMs, int longestMs);

}  // namespace cordavel::platform
