// ZONES.DAT from arbitrary bytes: the first three bytes are the zip prefix looked up, the rest
// the file. The zone found is a digit, or -1 when no line matches.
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
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  cordavel::fuzzing::WriteFile("ZONES.DAT", bytes.substr(3));
  int16_t zone = -2;
  int ending =
      cordavel::fuzzing::RunDoorCode([&] { zone = cordavel::FindZone(bytes.substr(0, 3)); });
  Require(ending == 0 || (ending > 0 && ending < 1000));
  if (ending == 0) Require(zone >= -1 && zone <= 9);
  return 0;
}
