// The toolkit's own start-up and exit.
#pragma once

namespace cordavel {

void ToolkitStartup();
// Runs the exit chain's last step, ExitHook; called exactly once, by main.
void ToolkitExit();

}  // namespace cordavel
