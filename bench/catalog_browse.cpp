// Benchmark: a caller pages through catalogues of 1,000, 10,000 and 100,000 items with N. The
// browser reads one record at a time, so memory stays flat and each item screen costs the same
// whatever the size of the catalogue. Prints the time per item screen (best of three passes) and
// the resident memory.
//
// Run: build/catalog_browse [items...]   (default 1000 10000 100000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "ordering/catalog.h"
#include "platform/platform.h"
#include "terminal/terminal_state.h"

namespace {

using namespace cordavel;

// A caller who presses N whenever the door waits, on a line that takes every byte.
class PagingLine : public platform::Line {
 public:
  uint16_t Initialise(uint8_t) override { return platform::DriverSignature; }
  void Transmit(uint8_t) override { ++BytesSent; }
  uint8_t Receive() override { return 'N'; }
  uint16_t Status() override {
    return platform::StatusDataWaiting | platform::StatusRoomInOutput |
           platform::StatusOutputEmpty | platform::StatusCarrier;
  }
  void Flush() override {}
  int WaitDescriptor() const override { return -1; }
  long long BytesSent = 0;
};

class NoKeys : public platform::Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 0; }
  int WaitDescriptor() const override { return -1; }
  int PendingTimeoutMs() override { return -1; }
};

// A clock that stands still, so that no minute passes during the run.
class StillClock : public platform::Clock {
 public:
  platform::DateTime Now() override { return {}; }
};

class NoWait : public platform::Waiter {
 public:
  void WaitForInput(int) override {}
  void Pause(int) override {}
};

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + line.find(':') + 1);
  }
  return -1;
}

void WriteCatalog(long items) {
  std::ofstream out("Catalog.dat", std::ios::binary | std::ios::trunc);
  for (long i = 1; i <= items; ++i) {
    out << "Cast-Iron Skillet, Size " << i << "\r\n"
        << "CI-" << i << "\r\n"
        << (10 + i % 90) << ".95\r\n"
        << (1 + i % 12) << ".5\r\n"
        << "Pre-seasoned and ready for the stove, the oven or the campfire.\r\n"
        << "Poured in one piece, with a helper handle and two pour spouts.\r\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};

  char pattern[] = "/tmp/cordavel-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::filesystem::path dir = pattern;
  std::filesystem::path oldDir = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  PagingLine line;
  NoKeys keyboard;
  platform::VideoScreen video;
  auto display = platform::MakeHeadlessDisplay();
  StillClock clock;
  NoWait waiter;
  platform::Services services;
  services.CallerLine = &line;
  services.LocalKeyboard = &keyboard;
  services.Video = &video;
  services.Display = display.get();
  services.SystemClock = &clock;
  services.Wait = &waiter;
  platform::UseServices(services);

  TerminalState.LocalMode = false;
  TerminalState.Graphics = 1;
  TerminalState.TimeLeft = 30000;
  Config.ShippingOn = true;
  Config.ShippingMethod = ShipBy::Weight;

  std::printf("%10s %14s %14s %12s %12s\n", "items", "us per item", "bytes per item", "RSS kB",
              "peak RSS kB");
  for (long items : sizes) {
    WriteCatalog(items);
    // The best of three passes: the others share the machine with whatever else runs.
    double best = 0;
    for (int pass = 0; pass < 3; ++pass) {
      line.BytesSent = 0;
      auto start = std::chrono::steady_clock::now();
      BrowseCatalog();
      auto end = std::chrono::steady_clock::now();
      double us = std::chrono::duration<double, std::micro>(end - start).count();
      if (pass == 0 || us < best) best = us;
    }
    std::printf("%10ld %14.2f %14.1f %12ld %12ld\n", items, best / items,
                static_cast<double>(line.BytesSent) / items, StatusKb("VmRSS"), StatusKb("VmHWM"));
  }

  std::filesystem::current_path(oldDir);
  std::filesystem::remove_all(dir);
  return 0;
}
