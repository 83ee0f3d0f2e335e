// The door's date and time texts and its pauses.
#pragma once

#include <string>

#include "platform/clock.h"

namespace cordavel {

// Today's date as mm-dd-yy.
std::string DateText();
// The time of day as hh:mm:ss.
std::string TimeText();

// The local date and time now (1992-01-01 00:00 when the door runs without a clock).
platform::DateTime TimeNow();

// Wait MS milliseconds (a flush point first); every pause of the door goes through here.
void Delay(int ms);

}  // namespace cordavel
