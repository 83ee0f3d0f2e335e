// The door's own notes on the local console ("Reading Config File", the exit reason, the error
// report): the console text stream only, never the caller.
#pragma once

#include <string_view>

namespace cordavel {

// Write TEXT and a line end on the local console, keeping the status area in place.
void ConsoleLine(std::string_view text);

// Where a door without a sysop's terminal copies these notes (set by main), or null.
extern void (*ConsoleLineCopy)(std::string_view text);

}  // namespace cordavel
