// The sysop's key that throws the caller out.
#pragma once

namespace cordavel {

// Sysop key 2 (Alt-X): clear both screens, drop the status area and end the call.
void PuntUser();

}  // namespace cordavel
