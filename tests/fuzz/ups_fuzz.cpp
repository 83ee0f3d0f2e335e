// A rate table UPSn.DAT from arbitrary bytes: the first byte picks the zone, the next two the
// order's weight in quarter pounds, the rest is the table. The charge is a finite number, 0 for
// an order without weight, or the read ends with a run-time error.
#include <cstdint>
#include <string>
#include <string_view>

#include "fake/fake_platform.h"
#include "fuzz_support.h"
#include "ordering/shipping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using cordavel::fuzzing::Require;
  if (size < 3) return 0;
  cordavel::fuzzing::Scratch();
  cordavel::testing::FakePlatform fake;
  int16_t zone = static_cast<int16_t>(1 + data[0] % 8);
  double weight = ((data[1] << 8 | data[2]) - 2000) / 4.0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  cordavel::fuzzing::WriteFile(cordavel::RateTableName(zone), bytes.substr(3));
  double charge = -1;
  int ending =
      cordavel::fuzzing::RunDoorCode([&] { charge = cordavel::WeightCharge(zone, weight); });
  Require(ending == 0 || (ending > 0 && ending < 1000));
  if (ending != 0) return 0;
  cordavel::fuzzing::CheckFinite(charge);
  if (weight <= 0) Require(charge == 0);
  return 0;
}
