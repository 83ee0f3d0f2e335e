// RANGE.DAT from arbitrary bytes: the first two bytes are the order's sub-total in cents, the
// rest the file. A group found gives a finite charge; the read ends or fails, never loops.
#include <cstdint>
#include <string>
#include <string_view>

#include "fake/fake_platform.h"
#include "fuzz_support.h"
#include "ordering/shipping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using cordavel::fuzzing::Require;
  if (size < 2) return 0;
  cordavel::fuzzing::Scratch();
  cordavel::testing::FakePlatform fake;
  double subTotal = (data[0] << 8 | data[1]) / 100.0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  cordavel::fuzzing::WriteFile("RANGE.DAT", bytes.substr(2));
  double charge = -1;
  bool found = false;
  int ending =
      cordavel::fuzzing::RunDoorCode([&] { found = cordavel::FindRangeCharge(subTotal, charge); });
  Require(ending == 0 || (ending > 0 && ending < 1000));
  if (ending == 0 && found) cordavel::fuzzing::CheckFinite(charge);
  if (ending == 0 && !found) Require(charge == -1);
  return 0;
}
