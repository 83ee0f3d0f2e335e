#include "shell/door.h"

#include <new>
#include <stdexcept>

#include "config/config.h"
#include "dropfile/drop_file.h"
#include "ordering/work_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "shell/console_line.h"
#include "shell/exit_report.h"
#include "shell/main_menu.h"
#include "shell/punt.h"
#include "shell/shell_state.h"
#include "shell/welcome.h"
#include "terminal/ending.h"
#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/serial_driver.h"
#include "terminal/session_info.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"
#include "terminal/text_util.h"
#include "terminal/toolkit.h"

namespace cordavel {

const char* const StatusHelpText =
    "[Alt-C] Chat  [Alt-X] Punt User                      Cordavel Version 1.0";

namespace {

// Hot-key codes: character 0 and the scan code of the local key.
const std::string AltCCode("\0.", 2);
const std::string AltXCode("\0-", 2);

// The lock file in a node's directory: the copy of the door that holds its lock has the node.
constexpr const char* NodeLockName = "cordavel.lock";

// The node's lock, held from the start-up to the end of the exit chain.
platform::ExclusiveLock NodeLock;

constexpr size_t ChatEntry = 0;  // entry 1 of the table
constexpr size_t PuntEntry = 1;  // entry 2 of the table

// The run-time errors of a failure that raised no error of the door's own: an index or a length
// out of range, exhausted memory, and any other exception (no description: the report shows the
// number).
constexpr int16_t RangeCheck = 201;
constexpr int16_t HeapOverflow = 203;
constexpr int16_t UnexpectedException = 217;

// Record run-time error NUMBER at an unknown place.
void RecordUnlocatedError(int16_t number) {
  Termination.ExitCode = number;
  Termination.ErrorAt = platform::ErrorLocation{};
  Termination.ErrorNote.clear();
}

// Run STEP and record in Termination how it ended the program, if it did. Whatever else escapes
// it is a run-time error too, so that the exit chain and the error log run for every ending.
template <typename Step>
void RecordEnding(Step step) {
  try {
    step();
  } catch (const ExitReason& reason) {
    Termination.ExitCode = static_cast<int16_t>(reason.Reason);
    Termination.ErrorAt.reset();
    Termination.ErrorNote.clear();
  } catch (const platform::RunTimeError& error) {
    Termination.ExitCode = static_cast<int16_t>(error.Number);
    Termination.ErrorAt = error.Location;
    Termination.ErrorNote = ErrorNote(error);
  } catch (const std::bad_alloc&) {
    RecordUnlocatedError(HeapOverflow);
  } catch (const std::length_error&) {
    RecordUnlocatedError(RangeCheck);
  } catch (const std::out_of_range&) {
    RecordUnlocatedError(RangeCheck);
  } catch (...) {
    // Any other exception, and an end of chat with no menu left to return to.
    RecordUnlocatedError(UnexpectedException);
  }
}

// Take the lock of the call's node, before any work file of the node is touched: false when a
// running door holds it. A call without a node has nothing to lock.
bool HoldNode() {
  if (SessionInfo.NodeNumber <= 0) return true;
  platform::CheckedMakeDirectory(WorkDirectory());
  return NodeLock.CheckedTryTake(WorkFilePath(NodeLockName));
}

// Tell the caller and the console that the node is busy, and end the call untouched.
[[noreturn]] void RefuseBusyNode() {
  std::string node = std::to_string(SessionInfo.NodeNumber);
  ConsoleLine("Node " + node + " is busy: a running door holds " + WorkFilePath(NodeLockName));
  InitFossil();
  DisplayLine(LightGrey, "Node " + node + " is busy, returning you to the bbs");
  EndProgram(StartRefused);
}

}  // namespace

// How long the start-up waits for a telnet client to tell its terminal type and window size.
constexpr int TerminalAnswerMs = 1000;

void StartDoor(const DoorOptions& options) {
  NodeLock.Release();
  ToolkitStartup();
  TerminalState.FormFeedClear = options.FormFeedClear;
  TerminalState.StatusText2 = CutText(StatusHelpText, 78);
  TerminalState.StatusLineOn = true;
  // The console text stream is the local screen's own interpreter, wired up by main before the
  // door starts; there is nothing to re-open here.
  TerminalState.ExitHook = ShellExitHandler;
  TerminalState.SysopKeyCodes[ChatEntry] = AltCCode;
  TerminalState.SysopKeyProcs[ChatEntry] = StartChat;
  TerminalState.SysopKeyCodes[PuntEntry] = AltXCode;
  TerminalState.SysopKeyProcs[PuntEntry] = PuntUser;
  TerminalState.SysopKeysOn = true;

  ConsoleLine("Reading Config File");
  ReadConfigFile(options.ConfigPath);
  ShellState = ShellStateRecord{};
  if (std::string warning = MissingLinesWarning(); !warning.empty()) ConsoleLine(warning);
  if (Config.SysopPassword.empty()) {
    ConsoleLine("No sysop password in the Config File: the orders are never offered");
  }

  ConsoleLine("Reading Door.sys");
  LoadDropFile(CheckDirectory(options.DropPath ? *options.DropPath : Config.DropPath));
  if (options.Node > 0) {
    SessionInfo.NodeNumber = options.Node;
    if (TerminalState.StatusLineOn) DrawStatusLine();
  } else if (SessionInfo.NodeNumber < 0) {
    // Read as node 0 or wrapped, it would share another node's work files.
    SessionInfo.NodeNumber = 0;
    ConsoleLine("DOOR32.SYS line 11 names no node from 1 to 65535: give the node with --node");
    EndProgram(StartRefused);
  }
  bool nodeHeld = HoldNode();
  // BBS packages write COM0: and COM1: alike for a caller they hand over on a socket or a
  // pseudo-terminal: a line named on the command line is the caller's, whatever the port.
  if (options.LineGiven) TerminalState.LocalMode = false;

  if (options.ChooseLine) options.ChooseLine();
  if (!nodeHeld) RefuseBusyNode();
  if (options.StartMonitor) options.StartMonitor();
  ConsoleLine(InitFossil() ? "Fossil Detected" : "Fossil Driver Not Detected");
  // A telnet client's terminal type decides the charset of the first screen already; a client
  // that does not answer soon is served as the options say.
  WaitForCallerTerminal(TerminalAnswerMs);
  SetColor(LightGrey);
}

int RunDoor(const DoorOptions& options) {
  Termination = TerminationRecord{};
  RecordEnding([&] {
    StartDoor(options);
    try {
      ShowWelcome(TerminalState.Graphics);
    } catch (const ChatEnded&) {
      // A chat at a welcome prompt: the start-up screen is skipped and the menu follows.
    }
    MainMenu();
  });
  int exitCode = RunExitChain();
  NodeLock.Release();
  return exitCode;
}

int RunExitChain() {
  // ToolkitExit runs once. An ending raised inside it (the carrier dropping while the caller is
  // told why the call ends, a failed write to the log) ends the chain at once: its code stands
  // and nothing more is written.
  RecordEnding([] { ToolkitExit(); });
  Termination.ErrorAt.reset();
  try {
    platform::FlushPoint();
  } catch (...) {
    // The chain has run and its code stands: a failure of the last flush has nothing to change.
  }
  return Termination.ExitCode & 0xFF;
}

}  // namespace cordavel
