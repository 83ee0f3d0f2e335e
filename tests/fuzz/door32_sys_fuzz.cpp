// DOOR32.SYS from arbitrary bytes, read when there is no DOOR.SYS.
#include "drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cordavel::fuzzing::FuzzDropFile("DOOR32.SYS", data, size);
  return 0;
}
