// The door's waits on a POSIX host: poll() on the local keyboard and the caller's line, never
// past the next change of the clock's minute, and never longer than a quarter of a second, so
// that a serial line's dropped carrier is seen quickly.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/waiter.h"

namespace cordavel::platform {

// The longest single wait: a dropped carrier on a serial line wakes nothing, so it is looked for
// at least this often.
constexpr int WaitCapMs = 250;

// Milliseconds from NOW until the clock's minute next changes (at least 10, so a clock that
// reads second 60 is not polled in a tight loop).
int MsToNextMinute(const DateTime& now);

// How long one wait may block: the least of MAX_MS (when not negative), TO_MINUTE (when not
// negative), PENDING_KEY_MS (when not negative) and CAP_MS.
int WaitTimeoutMs(int maxMs, int toMinute, int pendingKeyMs, int capMs);

// A waiter whose single waits last at most CAP_MS (WaitCapMs for the door).
std::unique_ptr<Waiter> MakePollWaiter(int capMs);

}  // namespace cordavel::platform
