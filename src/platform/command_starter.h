// Commands of the shop's own that the door starts and never waits for: the order hook.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cordavel::platform {

// What starting a command came to.
struct CommandStart {
  bool Started = false;
  std::string Why;        // why it did not start ("No such file or directory")
  size_t InputGiven = 0;  // the bytes of the input it got: all, unless they did not fit
  pid_t Pid = -1;
};

class CommandStarter {
 public:
  virtual ~CommandStarter() = default;
  // Start COMMAND (split into words at blanks, run without a shell) with INPUT on its standard
  // input and the (NAME, VALUE) pairs of ENVIRONMENT added to its environment. Its output goes
  // nowhere, and the door never waits for it: what of INPUT does not fit the pipe at once is cut.
  [[nodiscard]] virtual CommandStart Start(
      std::string_view command, std::string_view input,
      const std::vector<std::pair<std::string, std::string>>& environment) = 0;
  // Collect the commands that have ended, without waiting for the others; how many still run.
  [[nodiscard]] virtual size_t Reap() = 0;
};

// Commands started apart from the call (posix_spawn in a session of their own; on Windows
// CreateProcess in a process group of their own, without a console), collected at flush points.
[[nodiscard]] std::unique_ptr<CommandStarter> MakeSpawnStarter();

}  // namespace cordavel::platform
