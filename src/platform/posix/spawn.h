// Starting a command of the sysop's without a shell: its words, a pipe to its standard input,
// its output sent nowhere (the door's own standard output and error may be the caller's line).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/command_words.h"

namespace cordavel::platform {

// Start WORDS (looked up in PATH) with the read end of a new pipe as its standard input,
// /dev/null as its standard output and error, no descriptor of the door's beyond those, every
// signal back to its ordinary action (none stays ignored as the door ignores some), and
// ENVIRONMENT (NAME, VALUE) set on top of the door's own. With NEW_SESSION it runs in a session
// and process group of its own (numbered PID), so the caller's hang-up never reaches it. On
// success PID and INPUT (the pipe's write end, close-on-exec) are set and the result is 0;
// otherwise the result is the errno of the failure.
[[nodiscard]] int SpawnWithInputPipe(
    const std::vector<std::string>& words,
    const std::vector<std::pair<std::string, std::string>>& environment, bool newSession,
    pid_t& pid, int& input);

// Write what the pipe FD (non-blocking) takes now of BYTES; the count written (0 while the pipe
// is full), or -1 with errno set on a failure. SIGPIPE is held back as for WriteToCommand.
[[nodiscard]] ssize_t WriteSomeToCommand(int fd, std::string_view bytes);

// Write all of BYTES to the pipe FD of a started command, waiting at most STALL_MS while the pipe
// is full (-1: as long as it takes); false on a failure. SIGPIPE is held back while writing, so
// that a command that has gone away is a failed write here and never a signal to the door.
[[nodiscard]] bool WriteToCommand(int fd, std::string_view bytes, int stallMs = -1);

}  // namespace cordavel::platform
