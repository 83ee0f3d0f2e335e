// The POSIX host as the program entry sees it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host.h"
#include "platform/line.h"
#include "platform/posix/poll_waiter.h"
#include "platform/posix/write_all.h"

namespace cordavel::platform {

namespace {

// Whether the two open files are one and the same (a terminal by its device).
bool SameFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether descriptor FD is the caller's line that the --line value VALUE names.
bool IsLine(const std::string& value, int fd) {
  struct stat here {};
  if (fstat(fd, &here) != 0) return false;
  struct stat line {};
  if (value == "stdio") {
    if (fd == 0 || fd == 1) return true;
    return (fstat(0, &line) == 0 && SameFile(here, line)) ||
           (fstat(1, &line) == 0 && SameFile(here, line));
  }
  if (int lineFd = LineDescriptorOf(value); lineFd >= 0) {
    return lineFd == fd || (fstat(lineFd, &line) == 0 && SameFile(here, line));
  }
  return value.starts_with("tty:") && stat(value.substr(4).c_str(), &line) == 0 &&
         SameFile(here, line);
}

// Whether descriptor FD is the caller's line given by --line (LINE).
bool IsCallersLine(const std::optional<std::string>& line, int fd) {
  return line && IsLine(*line, fd);
}

// Whether the terminal FD is the controlling terminal of a session whose foreground is another
// process group (a door started with & from an interactive shell): its screen and keys are the
// shell's, not the sysop's.
bool InBackground(int fd) {
  pid_t foreground = tcgetpgrp(fd);
  return foreground > 0 && foreground != getpgrp();
}

}  // namespace

const char* HostName() {
  return "Linux";
}

int WriteStandardOutput(std::string_view text) {
  return WriteAll(1, text);
}

int WriteStandardError(std::string_view text) {
  return WriteAll(2, text);
}

bool StandardErrorUsable(const std::optional<std::string>& line) {
  if (line && *line == "stdio") return false;
  return fcntl(2, F_GETFD) != -1 && !IsCallersLine(line, 2);
}

bool LineIsStandardError(const std::string& target) {
  return IsLine(target, 2);
}

std::string HandedLineProblem(const std::string& target) {
  int fd = LineDescriptorOf(target);
  if (fd < 0) return "";
  if (fcntl(fd, F_GETFD) == -1) return "not an open descriptor";
  if (IsListeningSocket(fd)) return "a listening socket, not a caller's line";
  return "";
}

std::string SerialLineFor(long long /*handle*/) {
  return "";
}

SysopTerminal FindSysopTerminal(const std::optional<std::string>& tty,
                                const std::optional<std::string>& line) {
  SysopTerminal terminal;
  if (tty) {
    int fd = open(tty->c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || !isatty(fd)) {
      terminal.Problem = fd < 0 ? std::strerror(errno) : "not a terminal";
      if (fd >= 0) close(fd);
      return terminal;
    }
    terminal.In = terminal.Out = terminal.Owned = fd;
  } else if (isatty(0) && isatty(1) && !IsCallersLine(line, 0) && !IsCallersLine(line, 1) &&
             !(line && *line == "stdio") && !InBackground(0)) {
    terminal.In = 0;
    terminal.Out = 1;
  }
  // Without --line, a pseudo-terminal on standard input and output is the caller's when the drop
  // file names a port (a BBS runs its doors on one).
  struct stat stdinInfo {};
  struct stat stdoutInfo {};
  terminal.StdioMayBeCaller = !line && IsPseudoTerminal(0) && IsPseudoTerminal(1) &&
                              fstat(0, &stdinInfo) == 0 && fstat(1, &stdoutInfo) == 0 &&
                              SameFile(stdinInfo, stdoutInfo);
  terminal.Pending = terminal.StdioMayBeCaller && terminal.In == 0;
  if (terminal.Pending) terminal.In = terminal.Out = -1;
  return terminal;
}

SysopTerminal StandardSysopTerminal() {
  SysopTerminal terminal;
  terminal.In = 0;
  terminal.Out = 1;
  return terminal;
}

void CloseSysopTerminal(SysopTerminal& terminal) {
  if (terminal.Owned >= 0) close(terminal.Owned);
  terminal.Owned = -1;
}

std::unique_ptr<Keyboard> MakeSysopKeyboard(const SysopTerminal& terminal) {
  return terminal.In < 0 ? MakeNoKeyboard() : MakeTerminalKeyboard(terminal.In);
}

std::unique_ptr<LocalDisplay> MakeSysopDisplay(const SysopTerminal& terminal,
                                               SysopCharset charset) {
  return terminal.Out < 0 ? MakeHeadlessDisplay() : MakeTerminalDisplay(terminal.Out, charset);
}

std::unique_ptr<Monitor> MakeHostMonitor() {
  return MakeSocketMonitor();
}

bool HostHasMonitor() {
  return true;
}

std::string MakeNodeDirectory(const std::string& path) {
  // Made as the node's work files make it: for the door's own user only.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return path + ": " + std::strerror(errno);
  return "";
}

std::unique_ptr<Waiter> MakeHostWaiter() {
  return MakePollWaiter();
}

}  // namespace cordavel::platform
