// Loading DOOR.SYS and the directory check.
#pragma once

#include <string>
#include <string_view>

namespace cordavel {

// The directory, checked to be enterable (exit reason 6 otherwise), ending in a backslash.
std::string CheckDirectory(std::string_view dir);

// Read DOOR.SYS (or, when there is none, DOOR32.SYS) from DIR into SessionInfo and the session
// values of TerminalState (exit reason 5 when both are missing).
void LoadDropFile(std::string_view dir);

}  // namespace cordavel
