// Key input and the session watchdogs: time left, inactivity and carrier.
#pragma once

#include <cstdint>

namespace cordavel {

// Wait for one key from either side and return it; runs the sysop hot keys and the watchdogs.
uint8_t GetKey();

// Count clock minutes, watch the carrier; may end the program.
void CheckSession();

// The once-a-minute step of CheckSession.
void MinuteTick();

}  // namespace cordavel
