// The descriptors of the service interfaces on Windows: a waitable handle (an event, a process,
// the console's input) carried in the interfaces' int. A process's handles are 32-bit values
// even in a 64-bit process (Windows keeps them so, for the 32-bit processes they are shared
// with), so none is lost in an int; -1 is none, as on POSIX.
#pragma once

#include <windows.h>

#include <cstdint>

namespace cordavel::platform {

// HANDLE as a service's wait descriptor (-1 for none).
inline int DescriptorOfHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return -1;
  return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

// The handle a service's wait descriptor FD carries.
inline HANDLE HandleOfDescriptor(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

}  // namespace cordavel::platform
