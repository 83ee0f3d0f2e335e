// The monitor on Windows: left out. The door's local screen and keys are its console's; a
// monitor asked for with --monitor is refused (`cordavel watch` says why: watch_win32.cpp).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/monitor.h"

namespace cordavel::platform {

namespace {

// Why there is no monitor, for the sysop.
constexpr const char* NoMonitorText =
    "the monitor is not available on Windows: watch the door on its console";

class NoMonitor : public Monitor {
 public:
  std::string Listen(const std::string& path) override { return path + ": " + NoMonitorText; }
  void Show(const VideoScreen&) override {}
  size_t Waits(MonitorWait*) override { return 0; }
  void Serve() override {}
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 0; }
  int PendingTimeoutMs() override { return -1; }
  void Close() override {}
  size_t Watching() const override { return 0; }
};

}  // namespace

std::unique_ptr<Monitor> MakeHostMonitor() {
  return std::make_unique<NoMonitor>();
}

std::unique_ptr<Monitor> MakeSocketMonitor(int /*stallMs*/) {
  return std::make_unique<NoMonitor>();
}

}  // namespace cordavel::platform
