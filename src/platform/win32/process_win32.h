// Starting a command of the sysop's on Windows without a shell: its words, a pipe to its
// standard input, its output sent to NUL (the door's own standard output and error may be the
// caller's line), and no handle of the door's inherited beyond those.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace cordavel::platform {

// A started command: its process, and the door's end of the pipe to its standard input, open
// for overlapped writes (a write the pipe has no room for is pending, never blocking).
struct StartedCommand {
  HANDLE Process = nullptr;
  HANDLE Input = INVALID_HANDLE_VALUE;
  DWORD Id = 0;
  HANDLE Job = nullptr;  // the job it runs in, when asked for one
};

// Start WORDS (the first looked up as CreateProcess looks it up) with a pipe of PIPE_BYTES as its
// standard input and ENVIRONMENT (NAME, VALUE) set on top of the door's own, in a process group
// of its own and without a console, so that no Ctrl-C or closing of the door's console reaches
// it. With IN_JOB it runs in a job of its own, which stops it and all it started at once. 0 on
// success, otherwise the system's error code.
[[nodiscard]] DWORD StartWithInputPipe(
    const std::vector<std::string>& words,
    const std::vector<std::pair<std::string, std::string>>& environment, DWORD pipeBytes,
    bool inJob, StartedCommand& started);

// The command line of WORDS, each quoted as the C runtime reads its arguments back.
[[nodiscard]] std::wstring CommandLineOf(const std::vector<std::string>& words);

// The system's text for the error CODE.
[[nodiscard]] std::string SystemErrorText(DWORD code);

}  // namespace cordavel::platform
