#include "platform/win32/wait_handle.h"

namespace cordavel::platform {

HANDLE HangupEvent() {
  // Manual reset: once set it stays set, as the request to end the call does.
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

}  // namespace cordavel::platform
