// The door's command line read into its record: each option by its name, with or without "=".
#include "shell/command_line.h"

#include <charconv>
#include <string_view>

namespace cordavel {

const char* const HelpText =
    "usage: cordavel [CONFIG] [options]\n"
    "\n"
    "Runs the catalogue door for one caller. CONFIG is the door's configuration file; without it\n"
    "the configuration is read from standard input.\n"
    "\n"
    "  --line VALUE       the caller's line, which makes the call remote: stdio (standard\n"
    "                     input and output), fd:N (an inherited socket, pipe or terminal\n"
    "                     descriptor), tty:PATH (a serial device or pseudo-terminal),\n"
    "                     listen:[ADDR:]PORT (wait for one telnet caller; ADDR 127.0.0.1 unless\n"
    "                     given), connect:HOST:PORT (a BBS that listens for its door); without\n"
    "                     it what the drop file says: DOOR32.SYS's socket handle, or for the\n"
    "                     port that DOOR.SYS names a pseudo-terminal on standard input and\n"
    "                     output, else the serial device (COM1..COM4 are /dev/ttyS0..3 on\n"
    "                     Linux); none for a local call\n"
    "  --telnet           the line is a raw telnet connection (implied by listen:)\n"
    "  --charset SET      the caller's terminal: cp437 (the default) or utf8\n"
    "  --utf8             short for --charset utf8\n"
    "  --clear HOW        how the caller's screen is cleared: ansi (ESC[H ESC[2J for every\n"
    "                     caller, the default for utf8) or ff (a form feed, even in ANSI\n"
    "                     mode); without it ESC[H ESC[2J in ANSI mode, else a form feed\n"
    "  --drop DIR         the directory of the drop file, in place of the configuration's\n"
    "                     line 2\n"
    "  --node N           the BBS's node number for this call (1 to 65535)\n"
    "  --sysop-tty PATH   the sysop's terminal (local screen and keyboard); without it standard\n"
    "                     input and output when they are a terminal and not the caller's line\n"
    "  --sysop-charset utf8|cp437|ascii\n"
    "                     what the sysop's terminal takes; without it UTF-8 unless LC_ALL,\n"
    "                     LC_CTYPE or LANG names another character set\n"
    "  --monitor PATH     listen for watchers (cordavel watch) on the socket PATH; without it\n"
    "                     NODE<N>/cordavel.sock when the node is known, else no monitor\n"
    "  --no-monitor       no monitor, even when the node is known\n"
    "  --help             this text\n"
    "  --version          the door's version\n"
    "\n"
    "cordavel orders prints ORDERS.TXT as JSON or CSV (cordavel orders --help).\n"
    "cordavel check [CONFIG] reads the shop's files as the door will and prints each problem.\n";

namespace {

// The node number of --node N, or 0 when VALUE is not one from 1 to 65535.
int NodeNumber(std::string_view value) {
  int node = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), node);
  if (value.empty() || value[0] == '-' || error != std::errc() ||
      end != value.data() + value.size())
    return 0;
  return node >= 1 && node <= 65535 ? node : 0;
}

// Whether NAME is an option without a value; if so it is set in CL.
bool TakeFlag(CommandLine& cl, std::string_view name) {
  if (name == "--help") {
    cl.Help = true;
  } else if (name == "--version") {
    cl.Version = true;
  } else if (name == "--telnet") {
    cl.Telnet = true;
  } else if (name == "--utf8") {
    cl.Utf8 = true;
    cl.CharsetGiven = true;
  } else if (name == "--no-monitor") {
    cl.NoMonitor = true;
  } else {
    return false;
  }
  return true;
}

// Whether NAME is an option that takes a value.
bool TakesValue(std::string_view name) {
  return name == "--line" || name == "--sysop-tty" || name == "--drop" || name == "--node" ||
         name == "--charset" || name == "--clear" || name == "--sysop-charset" ||
         name == "--monitor";
}

// Set option NAME of CL to VALUE; why VALUE does not do, or empty when it does.
std::string TakeValue(CommandLine& cl, std::string_view name, std::string_view value) {
  if (name == "--line") {
    cl.Line = std::string(value);
  } else if (name == "--monitor") {
    cl.Monitor = std::string(value);
  } else if (name == "--sysop-charset") {
    if (value == "utf8") {
      cl.SysopCharset = platform::SysopCharset::Utf8;
    } else if (value == "cp437") {
      cl.SysopCharset = platform::SysopCharset::Cp437;
    } else if (value == "ascii") {
      cl.SysopCharset = platform::SysopCharset::Ascii;
    } else {
      return "--sysop-charset " + std::string(value) + ": use utf8, cp437 or ascii";
    }
  } else if (name == "--drop") {
    cl.Drop = std::string(value);
  } else if (name == "--charset") {
    if (value != "cp437" && value != "utf8")
      return "--charset " + std::string(value) + ": use cp437 or utf8";
    cl.Utf8 = value == "utf8";
    cl.CharsetGiven = true;
  } else if (name == "--clear") {
    if (value != "ansi" && value != "ff")
      return "--clear " + std::string(value) + ": use ansi or ff";
    cl.AnsiClear = value == "ansi";
  } else if (name == "--node") {
    cl.Node = NodeNumber(value);
    if (cl.Node == 0)
      return "--node " + std::string(value) + ": needs a node number from 1 to 65535";
  } else {
    cl.SysopTty = std::string(value);
  }
  return "";
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine cl;
  bool configSeen = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc && cl.Error.empty(); ++i) {
    std::string_view arg = argv[i];
    if (optionsEnded || !arg.starts_with("--")) {
      if (!configSeen) cl.ConfigPath = arg;
      configSeen = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (!value && TakeFlag(cl, name)) continue;
    if (!TakesValue(name)) {
      cl.Error = "unknown option " + std::string(arg);
    } else if (!value && i + 1 >= argc) {
      cl.Error = std::string(name) + " needs a value";
    } else {
      cl.Error = TakeValue(cl, name, value ? *value : std::string_view(argv[++i]));
    }
  }
  if (cl.Error.empty() && cl.Monitor && cl.NoMonitor)
    cl.Error = "--monitor and --no-monitor together";
  return cl;
}

}  // namespace cordavel
