// `cordavel watch [PATH]`: the sysop's screen and keyboard for a running call, from any terminal
// of the door's own user.
#pragma once

#include <string>
#include <vector>

namespace cordavel {

// Run the watch command with ARGS (the arguments after "watch"); the exit code: 0 when the call
// ended or the watcher detached, 1 when there was nothing to watch or the watch failed, 64 for
// a command line it cannot run.
int RunWatchCommand(const std::vector<std::string>& args);

}  // namespace cordavel
