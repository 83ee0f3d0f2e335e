// The door from start to end: the start-up in its fixed order, and the exit chain that runs once
// whatever ends the program.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace cordavel {

struct DoorOptions {
  // The configuration file; empty reads it from standard input.
  std::string ConfigPath;
  // Called once the drop file has said how the call runs (LocalMode, ComPort) and before the
  // serial driver is initialised: where main picks the line that serves the port.
  std::function<void()> ChooseLine;
  // Called right after ChooseLine, the node being known: where main opens the default monitor.
  std::function<void()> StartMonitor;
  // The drop-file directory given on the command line, in place of the configuration's.
  std::optional<std::string> DropPath;
  // The node given on the command line (0: none); it stands over the drop file's.
  int Node = 0;
  // A caller's line was named on the command line: the call is remote whatever port the drop
  // file names.
  bool LineGiven = false;
  // --clear ff: an ANSI caller's screen is cleared with the form feed byte, not ESC[2J.
  bool FormFeedClear = false;
};

// The help text of the sysop's second status line.
extern const char* const StatusHelpText;

// Run the door and its exit chain; the exit code the BBS receives (0 for an ordinary ending, the
// error number after a run-time error).
int RunDoor(const DoorOptions& options);

// The start-up: toolkit, status area, exit handler, sysop keys, configuration, drop file and
// serial driver. Ends the program (by exception) with an exit reason or a run-time error.
void StartDoor(const DoorOptions& options);

// Run the exit chain once for the ending recorded in Termination, then a last flush point;
// the exit code the BBS receives.
int RunExitChain();

}  // namespace cordavel
