#include "shell/punt.h"

#include "shell/main_menu.h"
#include "terminal/ending.h"
#include "terminal/output.h"
#include "terminal/terminal_state.h"

namespace cordavel {

// Throw the caller out: the first clear keeps the status area, the second (with it switched off)
// clears the whole local screen and sends the clear sequence to the caller.
void PuntUser() {
  ClearScreen();
  TerminalState.StatusLineOn = false;
  ClearScreen();
  EndProgram(0);
}

}  // namespace cordavel
