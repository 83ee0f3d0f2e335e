// Watching a door from a terminal of the sysop's (`cordavel watch`): the connection to a door's
// monitor, and the watch itself on this process's own terminal.
#pragma once

#include <string>
#include <vector>

#include "console/renderer.h"

namespace cordavel::platform {

// How a watch ended.
enum class WatchEnding {
  CallEnded,    // the door said the call has ended; its last screen stays on the terminal
  Detached,     // the detach key was pressed; the call goes on
  DoorGone,     // the door closed the connection without ending the call
  Broken,       // the door sent what this watcher cannot read
  Interrupted,  // SIGTERM, SIGHUP, SIGINT or SIGQUIT
  Failed,       // the socket or the terminal failed (Detail says how)
};

struct WatchResult {
  WatchEnding Ending = WatchEnding::Failed;
  bool Greeted = false;  // the door's hello came: it took this watcher
  std::string Detail;
};

// Connect to the monitor socket at PATH; the connection's descriptor, or -1 with ERROR set to why
// not ("no door listens there" for the socket of a door that has ended). A socket listened on by
// a user other than this one and root is refused before a byte is read or sent.
[[nodiscard]] int ConnectMonitor(const std::string& path, std::string* error);

// Watch the door on the connection SOCKET (which is closed afterwards) from this process's
// terminal, standard input and output, in CHARSET: in raw mode for the watch and restored on
// every way out.
[[nodiscard]] WatchResult WatchMonitor(int socket, SysopCharset charset);

// The node sockets of the working directory (NODE<N>/cordavel.sock) where a door of this user's
// (or root's) listens now, by their relative paths in order.
[[nodiscard]] std::vector<std::string> FindMonitorSockets();

}  // namespace cordavel::platform
