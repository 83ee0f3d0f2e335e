// The door's waits on a POSIX host: poll() on the local keyboard, the caller's line and the
// monitor's sockets, never past the next change of the clock's minute. A line that can hang up
// without waking the wait (a serial device whose carrier drops) is looked at again at least every
// quarter of a second; every other line wakes the wait itself when it hangs up, so an idle door
// sleeps until a key, a byte, a watcher, a hang-up, a signal or the next minute.
#pragma once

#include <memory>

#include "platform/wait_limits.h"
#include "platform/waiter.h"

namespace cordavel::platform {

// A waiter whose waits last at most WATCH_MS while the line's carrier needs watching, and at
// most LONGEST_MS in any case (-1: no such limit). The door's waiter is (WaitCapMs, -1).
[[nodiscard]] std::unique_ptr<Waiter> MakePollWaiter(int watchMs, int longestMs);

}  // namespace cordavel::platform
