// The toolkit's own start-up and exit.
#include "terminal/toolkit.h"

#include "platform/platform.h"
#include "terminal/line_input.h"
#include "terminal/terminal_state.h"
#include "terminal/text_case.h"
#include "terminal/text_util.h"

namespace cordavel {

namespace {

// The exit hook until the door shell installs its own.
void NoExitHook() {}

}  // namespace

// Prepare the toolkit: every switch and counter at its default, the OUTBUFF switch read, an exit
// hook that does nothing.
void ToolkitStartup() {
  TerminalState = TerminalStateRecord{};
  std::string outBuff;
  if (platform::Sys().Env) outBuff = UpperCase(CutText(platform::Sys().Env->Get("OUTBUFF"), 12));
  TerminalState.OutputBuffered = outBuff == "ON";
  TerminalState.ExitHook = NoExitHook;
}

// The last step of the exit chain: hand over to the exit hook, once.
void ToolkitExit() {
  TerminalState.Ending = true;
  KeyProc hook = TerminalState.ExitHook;
  TerminalState.ExitHook = NoExitHook;
  if (hook) hook();
  platform::FlushPoint();
}

}  // namespace cordavel
