// DOOR.SYS from arbitrary bytes, in its short form and its full one.
#include "drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cordavel::fuzzing::FuzzDropFile("DOOR.SYS", data, size);
  return 0;
}
