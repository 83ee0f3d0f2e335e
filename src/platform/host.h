// The host the door runs on, as the program entry sees it: its standard streams, the sysop's
// terminal, the checks of a line handed over, the node's directory and the services that differ
// from host to host. Each host's layer defines these (posix/host_posix.cpp,
// win32/host_win32.cpp) and the build links one, so src/shell/main.cpp is the same for both.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/renderer.h"
#include "platform/keyboard.h"
#include "platform/local_display.h"
#include "platform/monitor.h"
#include "platform/waiter.h"

namespace cordavel::platform {

// The host's name as the title screen gives it ("Linux", "Windows").
[[nodiscard]] const char* HostName();

// Write all of TEXT to standard output, or to standard error; 0 when all is written.
[[nodiscard]] int WriteStandardOutput(std::string_view text);
[[nodiscard]] int WriteStandardError(std::string_view text);

// Whether standard error may be written: never when the caller is on standard input and output
// (BBS packages join standard error to the caller's screen), nor when it is the caller's line
// given by --line (LINE, when given).
[[nodiscard]] bool StandardErrorUsable(const std::optional<std::string>& line);

// Whether the --line value TARGET names standard error's own file (a socket on descriptor 2).
[[nodiscard]] bool LineIsStandardError(const std::string& target);

// Why the descriptor or handle that the --line value TARGET names cannot be the caller's line
// ("not an open descriptor", "a listening socket, not a caller's line"), checked before anything
// of the door runs; empty when it can be, or TARGET names none.
[[nodiscard]] std::string HandedLineProblem(const std::string& target);

// The --line value of a call the drop file says is on a COM port, whose handle (DOOR32.SYS's
// line 2, -1 when none) is HANDLE: the handle itself where the BBS hands the open port over
// (Windows), else "" (the serial device of the port the drop file names).
[[nodiscard]] std::string SerialLineFor(long long handle);

// The sysop's terminal, as found at start-up.
struct SysopTerminal {
  int In = -1;     // keys: a descriptor (POSIX) or the console's input handle (Windows); -1: none
  int Out = -1;    // the screen, likewise
  int Owned = -1;  // what was opened for --sysop-tty, closed by CloseSysopTerminal
  // Standard input and output are a pseudo-terminal that may be the caller's (a BBS runs its
  // doors on one): until the drop file has said, nothing of the sysop's is drawn there.
  bool Pending = false;
  bool StdioMayBeCaller = false;  // standard input and output are one pseudo-terminal
  std::string Problem;            // why --sysop-tty cannot be opened, empty when it can
};

// The sysop's terminal: TTY (--sysop-tty), else standard input and output when both are a
// terminal (a console) that is not the caller's line LINE and whose foreground the door is in,
// else none (headless).
[[nodiscard]] SysopTerminal FindSysopTerminal(const std::optional<std::string>& tty,
                                              const std::optional<std::string>& line);

// Standard input and output as the sysop's terminal (a pending one, settled as the sysop's).
[[nodiscard]] SysopTerminal StandardSysopTerminal();

// Close what FindSysopTerminal opened.
void CloseSysopTerminal(SysopTerminal& terminal);

// The keys and the screen of TERMINAL (no keyboard, a headless display when it has none).
[[nodiscard]] std::unique_ptr<Keyboard> MakeSysopKeyboard(const SysopTerminal& terminal);
[[nodiscard]] std::unique_ptr<LocalDisplay> MakeSysopDisplay(const SysopTerminal& terminal,
                                                             SysopCharset charset);

// The door's monitor, not yet listening, and whether the host has one (Windows has not: its
// Listen says so).
[[nodiscard]] std::unique_ptr<Monitor> MakeHostMonitor();
[[nodiscard]] bool HostHasMonitor();

// Make the node's directory PATH for the door's own user (kept when it exists); empty, or why
// not.
[[nodiscard]] std::string MakeNodeDirectory(const std::string& path);

// The door's waiter on this host.
[[nodiscard]] std::unique_ptr<Waiter> MakeHostWaiter();

}  // namespace cordavel::platform
