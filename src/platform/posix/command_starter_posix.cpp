#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/command_starter.h"
#include "platform/posix/spawn.h"

namespace cordavel::platform {

namespace {

// Commands started with posix_spawn; each is collected at a flush point after it has ended, so
// none stays a zombie for the rest of the call.
class SpawnStarter : public CommandStarter {
 public:
  CommandStart Start(std::string_view command, std::string_view input,
                     const std::vector<std::pair<std::string, std::string>>& environment) override {
    CommandStart start;
    pid_t pid = -1;
    int pipe = -1;
    int failure = SpawnWithInputPipe(SplitCommandWords(command), environment, true, pid, pipe);
    if (failure != 0) {
      start.Why = std::strerror(failure);
      return start;
    }
    start.Started = true;
    start.Pid = pid;
    running_.push_back(pid);
    // The pipe never makes the door wait: the input goes into an empty pipe that holds it all
    // (a record fits the 64 KiB of a pipe; a longer input asks for a larger pipe), and what
    // still does not fit is cut off.
    if (input.size() > 65536) fcntl(pipe, F_SETPIPE_SZ, static_cast<int>(input.size()));
    int room = fcntl(pipe, F_GETPIPE_SZ);
    if (room >= 0 && input.size() > static_cast<size_t>(room)) input = input.substr(0, room);
    fcntl(pipe, F_SETFL, fcntl(pipe, F_GETFL) | O_NONBLOCK);
    start.InputGiven = WriteToCommand(pipe, input, 0) ? input.size() : 0;
    close(pipe);
    return start;
  }

  size_t Reap() override {
    std::erase_if(running_, [](pid_t pid) {
      int status = 0;
      pid_t reaped;
      do {
        reaped = waitpid(pid, &status, WNOHANG);
      } while (reaped < 0 && errno == EINTR);
      return reaped != 0;
    });
    return running_.size();
  }

 private:
  std::vector<pid_t> running_;
};

}  // namespace

std::unique_ptr<CommandStarter> MakeSpawnStarter() {
  return std::make_unique<SpawnStarter>();
}

}  // namespace cordavel::platform
