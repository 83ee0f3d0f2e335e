// How long one of the door's waits may block, on every host: never past the next change of the
// clock's minute, nor past the other limits a wait has.
#pragma once

#include "platform/clock.h"

namespace cordavel::platform {

// The longest single wait on a line whose carrier has to be watched.
constexpr int WaitCapMs = 250;

// Milliseconds from NOW until the clock's minute next changes (at least 10, so a clock that
// reads second 60 is not polled in a tight loop).
[[nodiscard]] int MsToNextMinute(const DateTime& now);

// How long one wait may block: the least of the limits that are not negative, or -1 (no limit)
// when all are.
[[nodiscard]] int WaitTimeoutMs(int maxMs, int toMinute, int pendingKeyMs, int watchMs);

}  // namespace cordavel::platform
