// The door's command line: its options, read into one record, and the text of --help.
#pragma once

#include <optional>
#include <string>

#include "console/renderer.h"

namespace cordavel {

// What the command line asked for.
struct CommandLine {
  std::string ConfigPath;
  std::optional<std::string> Line;
  std::optional<std::string> SysopTty;
  std::optional<platform::SysopCharset> SysopCharset;
  std::optional<std::string> Drop;
  std::optional<std::string> Monitor;
  bool NoMonitor = false;
  int Node = 0;
  bool Telnet = false;
  bool Utf8 = false;
  bool CharsetGiven = false;      // --charset or --utf8
  std::optional<bool> AnsiClear;  // --clear: true for ansi, false for ff
  bool Help = false;
  bool Version = false;
  std::string Error;  // why the command line cannot be run, empty when it can
};

// The text that --help prints.
extern const char* const HelpText;

// The arguments: the first plain one is CONFIG (later plain ones are not read, as the door has
// never read them); options may come anywhere; "--" ends the options.
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace cordavel
