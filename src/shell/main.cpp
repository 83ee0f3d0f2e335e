// The door's program entry: the command line, the host's services the door runs on, then the
// door. The host (POSIX or Windows) is reached through platform/host.h alone.
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/renderer.h"
#include "ordering/orders_command.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "shell/command_line.h"
#include "shell/console_line.h"
#include "shell/door.h"
#include "shell/shop_check.h"
#include "shell/watch.h"
#include "terminal/ending.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace {

using namespace cordavel;

// The exit code of a command line the door cannot run with (nothing of the door has run).
constexpr int UsageError = 64;

void WriteStandardError(std::string_view text) {
  // A console note that already names the door (an error's place) is not named twice.
  std::string all = text.starts_with("cordavel: ") ? "" : "cordavel: ";
  all.append(text);
  all.push_back('\n');
  // Standard error is where failures are told: one of its own has nowhere left to go.
  (void)platform::WriteStandardError(all);
}

// Whether the drop file's HANDLE is an open socket that may be the caller's connection: not a
// listening one (the door's own monitor, a BBS's port).
bool IsUsableSocket(long long handle) {
  return handle >= 0 && handle <= INT_MAX &&
         platform::IsSocketDescriptor(static_cast<int>(handle)) &&
         !platform::IsListeningSocket(static_cast<int>(handle));
}

// The sysop terminal's charset by the user's locale: the first of LC_ALL, LC_CTYPE and LANG that
// is set (as a terminal program decides its character set). The locale itself is never loaded:
// its tables would cost the door a quarter of a megabyte, and no character test of the door may
// depend on it.
platform::SysopCharset LocaleCharset() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return platform::SysopCharsetForLocale(value);
  }
  return platform::SysopCharsetForLocale("");
}

}  // namespace

// The program entry makes the host's services, hands them to the door and tears them down in the
// order they depend on one another, with the callbacks that share them: one story, read (and
// kept) whole past 80 lines.
// NOLINTNEXTLINE(readability-function-size)
int main(int argc, char** argv) {
  if (argc > 1 && argv[1] == std::string_view("orders")) {
    return RunOrdersCommand({argv + 2, argv + argc}, stdout, stderr);
  }
  if (argc > 1 && argv[1] == std::string_view("check")) {
    return RunShopCheck({argv + 2, argv + argc}, stdout, stderr);
  }
  if (argc > 1 && argv[1] == std::string_view("watch")) {
    return RunWatchCommand({argv + 2, argv + argc});
  }
  CommandLine cl = ParseCommandLine(argc, argv);
  bool stderrUsable = platform::StandardErrorUsable(cl.Line);
  if (!cl.Error.empty()) {
    if (stderrUsable) WriteStandardError(cl.Error + " (cordavel --help lists the options)");
    return UsageError;
  }
  if (cl.Help || cl.Version) {
    std::string text = cl.Help ? HelpText : "cordavel " CORDAVEL_VERSION "\n";
    if (platform::WriteStandardOutput(text) != 0) return UsageError;
    return 0;
  }
  // The line given by --line is checked before anything of the door runs.
  if (std::string problem = cl.Line ? platform::HandedLineProblem(*cl.Line) : "";
      !problem.empty()) {
    if (stderrUsable) WriteStandardError("--line " + *cl.Line + ": " + problem);
    return UsageError;
  }
  platform::CallerLineSettings lineSettings;
  lineSettings.Telnet = cl.Telnet;
  lineSettings.Utf8 = cl.Utf8;
  lineSettings.AnsiClear = cl.AnsiClear.value_or(cl.Utf8);
  lineSettings.FindCharset = !cl.CharsetGiven;
  lineSettings.ClearGiven = cl.AnsiClear.has_value();
  std::unique_ptr<platform::Line> line;
  try {
    line = cl.Line ? platform::MakeLine(*cl.Line, lineSettings) : platform::MakeNoLine();
  } catch (const std::exception& error) {
    // A --line that names no line, or a port that cannot be listened on or connected to.
    if (stderrUsable) WriteStandardError(error.what());
    return UsageError;
  }

  platform::InstallSignalHandlers();
  platform::SysopCharset charset = cl.SysopCharset.value_or(LocaleCharset());

  // The sysop's terminal: --sysop-tty, else standard input and output when both are a terminal
  // that is not the caller's line and whose foreground the door is in, else none (headless).
  // Standard input and output that may be the caller's wait for the drop file to say.
  platform::SysopTerminal sysop = platform::FindSysopTerminal(cl.SysopTty, cl.Line);
  if (!sysop.Problem.empty()) {
    if (stderrUsable) WriteStandardError("--sysop-tty " + *cl.SysopTty + ": " + sysop.Problem);
    return UsageError;
  }
  bool sysopPending = sysop.Pending;
  bool headless = sysop.In < 0;

  // The monitor's socket given by --monitor is made before the call begins; the default one
  // once the drop file has told the node.
  std::unique_ptr<platform::Monitor> monitor = platform::MakeHostMonitor();
  if (cl.Monitor) {
    if (std::string problem = monitor->Listen(*cl.Monitor); !problem.empty()) {
      if (stderrUsable) WriteStandardError("--monitor " + problem);
      platform::CloseSysopTerminal(sysop);
      return UsageError;
    }
  }

  platform::VideoScreen video;
  std::unique_ptr<platform::Clock> clock = platform::MakeSystemClock();
  std::unique_ptr<platform::Environment> env = platform::MakeProcessEnvironment();
  std::unique_ptr<platform::Printer> printer = platform::MakePipePrinter();
  std::unique_ptr<platform::CommandStarter> commands = platform::MakeSpawnStarter();
  std::unique_ptr<platform::Waiter> waiter = platform::MakeHostWaiter();
  std::unique_ptr<platform::Keyboard> keyboard = platform::MakeSysopKeyboard(sysop);
  std::unique_ptr<platform::LocalDisplay> display = platform::MakeSysopDisplay(sysop, charset);
  std::unique_ptr<platform::Keyboard> localKeys =
      platform::MakeWatchedKeyboard(*keyboard, *monitor);

  platform::Services services;
  services.CallerLine = line.get();
  services.LocalKeyboard = localKeys.get();
  services.Video = &video;
  services.Display = display.get();
  services.SystemClock = clock.get();
  services.PrinterDevice = printer.get();
  services.Commands = commands.get();
  services.Env = env.get();
  services.Wait = waiter.get();
  services.Watchers = monitor.get();
  platform::UseServices(services);

  // A door without a sysop's terminal copies its own console notes (the exit reason, the error
  // report) to standard error, where the BBS keeps its log.
  if (headless && stderrUsable && !sysopPending) ConsoleLineCopy = WriteStandardError;

  // The sysop's terminal waiting on the drop file: standard input and output, unless they are the
  // caller's line.
  auto settleSysopTerminal = [&](bool callerOnStdio) {
    if (!sysopPending) return;
    sysopPending = false;
    if (callerOnStdio) return;
    platform::SysopTerminal standard = platform::StandardSysopTerminal();
    std::unique_ptr<platform::Keyboard> ownKeys = platform::MakeSysopKeyboard(standard);
    std::unique_ptr<platform::Keyboard> watchedKeys =
        platform::MakeWatchedKeyboard(*ownKeys, *monitor);
    services.LocalKeyboard = watchedKeys.get();
    localKeys = std::move(watchedKeys);
    keyboard = std::move(ownKeys);
    display = platform::MakeSysopDisplay(standard, charset);
    services.Display = display.get();
  };

  DoorOptions options;
  options.ConfigPath = cl.ConfigPath;
  options.DropPath = cl.Drop;
  options.Node = cl.Node;
  options.LineGiven = cl.Line.has_value();
  options.FormFeedClear = cl.AnsiClear.has_value() && !*cl.AnsiClear;
  options.ChooseLine = [&] {
    if (cl.Line && cl.Line->starts_with("listen:")) {
      // The driver's initialise waits for the caller: the sysop sees why.
      ConsoleLine("Waiting for a caller on " + cl.Line->substr(7));
      platform::FlushPoint();
    }
    // DOOR32.SYS's comm type 0 with an open socket on line 2 (WWIV writes 0 whatever the
    // call): the package has handed over the caller's telnet connection.
    long long handle = SessionInfo.CommHandle;
    bool localSocket =
        !cl.Line && TerminalState.LocalMode && SessionInfo.CommType == 0 && IsUsableSocket(handle);
    if (localSocket) TerminalState.LocalMode = false;
    // A port named without --line, or a telnet call with no socket, while a pseudo-terminal is
    // on standard input and output: the BBS runs the door on it, and the caller is there.
    bool callerOnStdio = !cl.Line && !TerminalState.LocalMode && !localSocket &&
                         sysop.StdioMayBeCaller && (SessionInfo.CommType != 2 || handle < 0);
    settleSysopTerminal(callerOnStdio);
    if (cl.Line || TerminalState.LocalMode) return;
    if (localSocket) {
      ConsoleLine("DOOR32.SYS comm type 0 with socket " + std::to_string(handle) +
                  ": a telnet caller");
      platform::CallerLineSettings telnet = lineSettings;
      telnet.Telnet = true;
      std::string spec = "fd:" + std::to_string(handle);
      line = platform::MakeLine(spec, telnet);
      if (ConsoleLineCopy && platform::LineIsStandardError(spec)) ConsoleLineCopy = nullptr;
    } else if (callerOnStdio) {
      ConsoleLine((SessionInfo.CommType == 2 ? std::string("DOOR32.SYS names no socket")
                                             : "COM" + std::to_string(TerminalState.ComPort + 1)) +
                  ": the caller is on standard input and output, a pseudo-terminal");
      line = platform::MakeLine("stdio", lineSettings);
    } else if (SessionInfo.CommType == 2) {
      // DOOR32.SYS's telnet call: the caller is on the inherited socket it names. Nothing is
      // ever written to a handle that is not an open socket.
      if (handle < 0) {
        ConsoleLine("DOOR32.SYS names no socket handle: give the caller's line with --line");
        EndProgram(1);
      }
      if (handle > INT_MAX || !platform::IsSocketDescriptor(static_cast<int>(handle))) {
        ConsoleLine("DOOR32.SYS socket handle " + std::to_string(handle) +
                    " is not an open socket");
        EndProgram(1);
      }
      // A listening socket (the door's own monitor, the BBS's listener) has no caller on it.
      if (platform::IsListeningSocket(static_cast<int>(handle))) {
        ConsoleLine("DOOR32.SYS socket handle " + std::to_string(handle) +
                    " is a listening socket, not a caller's line");
        EndProgram(1);
      }
      std::string spec = "fd:" + std::to_string(handle);
      line = platform::MakeLine(spec, lineSettings);
      if (ConsoleLineCopy && platform::LineIsStandardError(spec)) ConsoleLineCopy = nullptr;
    } else {
      // Without --line a remote call is served on its COM port: the handle the BBS hands over
      // (Windows), else the serial device of its port.
      line = platform::MakeLine(platform::SerialLineFor(handle), lineSettings);
    }
    services.CallerLine = line.get();
  };
  options.StartMonitor = [&] {
    if (cl.Monitor || cl.NoMonitor || SessionInfo.NodeNumber <= 0) return;
    if (!platform::HostHasMonitor()) return;
    std::string directory = "NODE" + std::to_string(SessionInfo.NodeNumber);
    if (std::string problem = platform::MakeNodeDirectory(directory); !problem.empty()) {
      ConsoleLine("No monitor: " + problem);
      return;
    }
    std::string problem = monitor->Listen(directory + "/cordavel.sock");
    if (!problem.empty()) ConsoleLine("No monitor: " + problem);
  };
  int exitCode = RunDoor(options);
  // A door that ended before its drop file said who is on standard input and output (a
  // configuration or drop file it could not read) shows its last screen there, as before.
  if (sysopPending) {
    display = platform::MakeSysopDisplay(platform::StandardSysopTerminal(), charset);
    display->Refresh(video);
  }
  // The watchers see the last screen, with the reason for the ending, and the end of the call.
  monitor->Close();

  ConsoleLineCopy = nullptr;
  static platform::Services none;
  platform::UseServices(none);
  display.reset();
  localKeys.reset();
  keyboard.reset();
  monitor.reset();
  platform::CloseSysopTerminal(sysop);
  // The last screen reaches the caller before the door exits.
  line->DrainOutput();
  return exitCode;
}
