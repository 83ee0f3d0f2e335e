#include "shell/watch.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/renderer.h"
#include "platform/host.h"
#include "platform/watch.h"

namespace cordavel {

namespace {

constexpr int UsageError = 64;

constexpr const char* WatchHelpText =
    "usage: cordavel watch [--sysop-charset utf8|cp437|ascii] [PATH]\n"
    "\n"
    "Shows the local screen of the door whose monitor listens on the socket PATH and sends it\n"
    "this terminal's keys as the sysop's (Alt-C chat, Alt-X throw the caller out). Ctrl-] leaves\n"
    "the call running and ends the watch. Without PATH the node directories of the working\n"
    "directory are looked in (NODE<N>/cordavel.sock): the only door there is watched, or they\n"
    "are listed. Only a socket of this user's or root's is watched.\n";

// "cordavel watch: TEXT" on standard error.
void Tell(const std::string& text) {
  std::fprintf(stderr, "cordavel watch: %s\n", text.c_str());
}

// This terminal's charset by the user's locale, as the door decides the sysop terminal's.
platform::SysopCharset LocaleCharset() {
  // The first variable that is set and not empty decides, in the order the C library gives them:
  // with LC_ALL="" and LANG=en_US.UTF-8, LANG is used.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return platform::SysopCharsetForLocale(value);
  }
  return platform::SysopCharsetForLocale("");
}

// The charset named by VALUE of --sysop-charset, or none.
std::optional<platform::SysopCharset> CharsetNamed(const std::string& value) {
  if (value == "utf8") return platform::SysopCharset::Utf8;
  if (value == "cp437") return platform::SysopCharset::Cp437;
  if (value == "ascii") return platform::SysopCharset::Ascii;
  return std::nullopt;
}

// The one node socket of the working directory where a door listens, or empty after telling why
// there is none to choose.
std::string OnlyMonitorSocket() {
  std::vector<std::string> found = platform::FindMonitorSockets();
  if (found.size() == 1) return found[0];
  if (found.empty()) {
    Tell("no door's monitor listens in NODE*/ of the working directory (give the socket's path)");
  } else {
    std::string list = "doors listen on these sockets; name one:";
    for (const std::string& path : found) list += "\n  " + path;
    Tell(list);
  }
  return "";
}

}  // namespace

int RunWatchCommand(const std::vector<std::string>& args) {
  std::optional<std::string> path;
  std::optional<platform::SysopCharset> charset;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      std::fputs(WatchHelpText, stdout);
      return 0;
    }
    if (arg == "--sysop-charset" || arg.starts_with("--sysop-charset=")) {
      std::string value;
      if (arg.size() > 15) {
        value = arg.substr(16);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      }
      charset = CharsetNamed(value);
      if (!charset) {
        Tell("--sysop-charset " + value + ": use utf8, cp437 or ascii");
        return UsageError;
      }
    } else if (arg.starts_with("--") || path) {
      Tell("unknown argument " + arg + " (cordavel watch --help)");
      return UsageError;
    } else {
      path = arg;
    }
  }
  // A host without the monitor (Windows) has no door to watch: the door's console is the sysop's.
  if (!platform::HostHasMonitor()) {
    Tell("no monitor on " + std::string(platform::HostName()) +
         ": the door's own console is the sysop's screen and keyboard");
    return 1;
  }
  if (!path) {
    path = OnlyMonitorSocket();
    if (path->empty()) return 1;
  }
  std::string error;
  int socket = platform::ConnectMonitor(*path, &error);
  if (socket < 0) {
    Tell(*path + ": " + error);
    return 1;
  }
  platform::WatchResult result = platform::WatchMonitor(socket, charset.value_or(LocaleCharset()));
  switch (result.Ending) {
    case platform::WatchEnding::CallEnded:
      Tell("the call has ended");
      return 0;
    case platform::WatchEnding::Detached:
      Tell("detached; the call goes on");
      return 0;
    case platform::WatchEnding::DoorGone:
      Tell(result.Greeted ? "the door has gone without ending the call"
                          : *path +
                                ": the door closed the connection (only the user it runs as "
                                "may watch, and at most eight at once)");
      return 1;
    case platform::WatchEnding::Broken:
      Tell(*path + ": not a monitor this watcher can read (another version of the door?)");
      return 1;
    case platform::WatchEnding::Interrupted:
      Tell("interrupted; the call goes on");
      return 1;
    case platform::WatchEnding::Failed:
      break;
  }
  Tell(result.Detail);
  return 1;
}

}  // namespace cordavel
