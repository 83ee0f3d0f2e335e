// Watching a door from another terminal is not built on Windows: the door there has no monitor
// socket to watch (its --monitor is refused), so `cordavel watch` says so and finds no door.
#include "platform/watch.h"

namespace cordavel::platform {

namespace {

constexpr const char* NoMonitor = "the monitor is not built into the Windows door";

}  // namespace

int ConnectMonitor(const std::string&, std::string* error) {
  if (error != nullptr) *error = NoMonitor;
  return -1;
}

WatchResult WatchMonitor(int, SysopCharset) {
  WatchResult result;
  result.Detail = NoMonitor;
  return result;
}

std::vector<std::string> FindMonitorSockets() {
  return {};
}

}  // namespace cordavel::platform
