/*
 * Defines the program-wide terminal switches, which ToolkitStartup resets to defaults.
 */
#include "terminal/terminal_state.h"

namespace cordavel {

TerminalStateRecord TerminalState;

}  // namespace cordavel
