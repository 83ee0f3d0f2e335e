// The order hook's commands on Windows: started with CreateProcess, never waited for, collected
// at flush points once they have ended.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/command_starter.h"
#include "platform/command_words.h"
#include "platform/win32/process_win32.h"

namespace cordavel::platform {

namespace {

// The least a command's pipe holds: a record fits at once.
constexpr size_t LeastPipeBytes = 65536;

// Write what the empty pipe INPUT takes at once of BYTES (it is made large enough for all of
// them); the count taken. A write the pipe does not finish at once is cut off there.
size_t GiveInput(HANDLE input, std::string_view bytes) {
  if (bytes.empty()) return 0;
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD done = 0;
  if (!WriteFile(input, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped) &&
      GetLastError() == ERROR_IO_PENDING &&
      !GetOverlappedResult(input, &overlapped, &done, FALSE)) {
    CancelIoEx(input, &overlapped);
  }
  if (!GetOverlappedResult(input, &overlapped, &done, TRUE)) done = 0;
  CloseHandle(overlapped.hEvent);
  return done;
}

class ProcessStarter : public CommandStarter {
 public:
  ~ProcessStarter() override {
    // The commands go on after the door: only the door's handles of them are let go.
    for (HANDLE process : running_) CloseHandle(process);
  }

  CommandStart Start(std::string_view command, std::string_view input,
                     const std::vector<std::pair<std::string, std::string>>& environment) override {
    CommandStart start;
    StartedCommand started;
    DWORD pipeBytes = static_cast<DWORD>(std::max(LeastPipeBytes, input.size()));
    DWORD failure =
        StartWithInputPipe(SplitCommandWords(command), environment, pipeBytes, false, started);
    if (failure != 0) {
      start.Why = SystemErrorText(failure);
      return start;
    }
    start.Started = true;
    start.Pid = static_cast<pid_t>(started.Id);
    running_.push_back(started.Process);
    start.InputGiven = GiveInput(started.Input, input) == input.size() ? input.size() : 0;
    CloseHandle(started.Input);
    return start;
  }

  size_t Reap() override {
    std::erase_if(running_, [](HANDLE process) {
      if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return false;
      CloseHandle(process);
      return true;
    });
    return running_.size();
  }

 private:
  std::vector<HANDLE> running_;
};

}  // namespace

std::unique_ptr<CommandStarter> MakeSpawnStarter() {
  return std::make_unique<ProcessStarter>();
}

}  // namespace cordavel::platform
