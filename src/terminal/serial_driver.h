// The serial driver's calls on the caller's line: initialise, receive and status.
#pragma once

#include <cstdint>

namespace cordavel {

// The serial driver's calls on the caller's line.
bool InitFossil();
uint8_t ReceiveByte(uint8_t port);
bool RemoteKeyWaiting(uint8_t port);
bool CarrierPresent();
bool OutputDrained();

}  // namespace cordavel
