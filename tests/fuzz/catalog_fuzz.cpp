// Catalog.dat from arbitrary bytes, browsed by a caller. The first byte picks the shipping method
// (low two bits) and how many of the next bytes are the caller's keys (the rest, times two); the
// rest is the file. Each key is typed when the door waits; after the last the caller is silent,
// so the browse ends in the file's end, a run-time error or the inactivity limit. The screens stay
// sound and reach the sysop's terminal rendered.
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fake/fake_platform.h"
#include "fuzz_support.h"
#include "ordering/catalog.h"
#include "terminal/terminal_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using cordavel::fuzzing::Require;
  if (size < 1) return 0;
  cordavel::fuzzing::Scratch();
  cordavel::testing::FakePlatform fake;
  cordavel::fuzzing::WatchScreen(fake);
  const cordavel::ShipBy methods[] = {cordavel::ShipBy::None, cordavel::ShipBy::Weight,
                                      cordavel::ShipBy::Range, cordavel::ShipBy::PerItem};
  cordavel::Config.ShippingMethod = methods[data[0] & 3];
  cordavel::Config.ShippingOn = cordavel::Config.ShippingMethod != cordavel::ShipBy::None;
  cordavel::Config.TaxRate = 0.0825;
  cordavel::Config.HomeState = "TX";
  cordavel::TerminalState.LocalMode = false;
  cordavel::TerminalState.TimeLeft = 60;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t keys = std::min<size_t>(bytes.size(), (data[0] >> 2) * 2u);
  cordavel::fuzzing::TypeSlowly(fake, std::string(bytes.substr(0, keys)));
  cordavel::fuzzing::WriteFile("Catalog.dat", bytes.substr(keys));
  int ending = cordavel::fuzzing::RunDoorCode([] { cordavel::BrowseCatalog(); });
  Require(ending >= 0);
  cordavel::platform::FlushPoint();
  return 0;
}
