// The configuration file from arbitrary bytes: it reads or ends with a run-time error, and what
// it reads keeps the record's rules (a state of two characters at most, a method exactly when
// shipping is on, no line end inside a value, a finite tax rate, the missing line 0 to 8).
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fake/fake_platform.h"
#include "fuzz_support.h"

namespace {

using cordavel::Config;
using cordavel::fuzzing::Require;

void CheckText(const std::string& text, size_t max) {
  Require(text.size() <= max);
  Require(text.find_first_of(std::string_view("\r\x1A", 2)) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cordavel::fuzzing::Scratch();
  cordavel::testing::FakePlatform fake;
  cordavel::fuzzing::WriteFile("door.cfg",
                               std::string_view(reinterpret_cast<const char*>(data), size));
  int ending = cordavel::fuzzing::RunDoorCode([] { cordavel::ReadConfigFile("door.cfg"); });
  Require(ending == 0 || (ending > 0 && ending < 1000));
  if (ending != 0) return 0;
  CheckText(Config.TextPath, 255);
  CheckText(Config.DropPath, 255);
  CheckText(Config.HomeState, 2);
  CheckText(Config.SysopPassword, 255);
  cordavel::fuzzing::CheckFinite(Config.TaxRate);
  Require(Config.ShippingOn == (Config.ShippingMethod != cordavel::ShipBy::None));
  Require(Config.FirstMissingLine >= 0 && Config.FirstMissingLine <= 8);
  Require(cordavel::MissingLinesWarning().empty() == (Config.FirstMissingLine == 0));
  return 0;
}
