// The shell's own run-time state.
#include "shell_state.h"

namespace cordavel {

ShellStateRecord ShellState;

}  // namespace cordavel
