// A whole call of the sample shop, in process, driven by a caller's arbitrary keystrokes: the
// first byte is how many keys arrive at each wait of the door (1 to 8), the rest are the keys.
// Once they are all typed the caller is silent, so the call ends on the inactivity limit if
// nothing ends it before. Every frame reaches the sysop's terminal rendered (no byte the caller
// sent gets there as an escape), the door ends with an exit code, and every order in ORDERS.TXT
// reads back whole.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "fake/fake_platform.h"
#include "fuzz_support.h"
#include "ordering/orders_export.h"
#include "platform/files.h"
#include "shell/door.h"

namespace {

using cordavel::fuzzing::Require;
namespace fs = std::filesystem;

// The sample shop, copied once into the scratch directory, with the call made remote.
void SetUpShop() {
  static bool done = false;
  if (done) return;
  done = true;
  cordavel::fuzzing::Scratch();
  fs::create_directory("shop");
  for (const auto& entry : fs::directory_iterator(CORDAVEL_SOURCE_DIR "/shop")) {
    fs::copy_file(entry.path(), fs::path("shop") / entry.path().filename());
  }
  std::string drop = cordavel::fuzzing::ReadFile("shop/DOOR.SYS");
  size_t port = drop.find("COM0:");
  Require(port != std::string::npos);
  drop.replace(port, 5, "COM1:");
  cordavel::fuzzing::WriteFile("shop/DOOR.SYS", drop);
  fs::current_path("shop");
}

// Everything a call left in the shop goes, so that each input starts from the same shop.
void ClearCallFiles() {
  for (const auto& entry : fs::directory_iterator(".")) {
    if (!fs::exists(CORDAVEL_SOURCE_DIR "/shop" / entry.path().filename())) fs::remove_all(entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  SetUpShop();
  ClearCallFiles();
  cordavel::testing::FakePlatform fake;
  cordavel::fuzzing::WatchScreen(fake);
  size_t burst = 1 + data[0] % 8;
  std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);
  fake.OnIdle = [&keys, burst, next = size_t{0}](cordavel::testing::FakePlatform& f) mutable {
    for (size_t n = 0; n < burst && next < keys.size(); ++n) {
      f.line.Incoming.push_back(static_cast<uint8_t>(keys[next++]));
    }
  };
  cordavel::DoorOptions options;
  options.ConfigPath = "cordavel.cfg";
  int code = cordavel::RunDoor(options);
  Require(code >= 0 && code <= 255);

  if (fs::exists("ORDERS.TXT")) {
    std::string orders = cordavel::fuzzing::ReadFile("ORDERS.TXT");
    cordavel::platform::StringSource in(orders);
    cordavel::OrdersReading reading = cordavel::ReadOrders(in);
    for (const std::string& problem : reading.Problems) {
      std::fprintf(stderr, "ORDERS.TXT: %s\n", problem.c_str());
    }
    if (!reading.Problems.empty()) std::fwrite(orders.data(), 1, orders.size(), stderr);
    Require(reading.Problems.empty());
  }
  return 0;
}
