// The door's waits on Windows: WaitForMultipleObjects on the events of the caller's line, the
// console's input, the printer and a request to end the call, never past the next change of the
// clock's minute. A COM port, whose carrier can drop without an event, is looked at again at
// least every quarter of a second; every other wait sleeps until something comes.
#pragma once

#include <memory>

#include "platform/waiter.h"

namespace cordavel::platform {

[[nodiscard]] std::unique_ptr<Waiter> MakeHandleWaiter();

}  // namespace cordavel::platform
