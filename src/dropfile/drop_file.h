// Loading DOOR.SYS and the directory check.
#pragma once

#include <string>
#include <string_view>

namespace cordavel {

// The directory, checked to be enterable (exit reason 6 otherwise), ending in a backslash.
std::string CheckDirectory(std::string_view dir);

// The node number on a drop file's node line, the blanks and tabs around it trimmed: 0 for an
// empty line (no node given), -1 for a line that is no number from 1 to 65535.
int NodeFromLine(std::string_view line);

// Read DOOR.SYS (or, when there is none, DOOR32.SYS) from DIR into SessionInfo and the session
// values of TerminalState (exit reason 5 when both are missing). A node line that names no node
// from 1 to 65535 leaves SessionInfo.NodeNumber -1, for the start-up to refuse.
void LoadDropFile(std::string_view dir);

}  // namespace cordavel
