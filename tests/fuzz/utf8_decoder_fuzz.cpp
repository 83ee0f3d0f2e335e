// Feeds the UTF-8 decoder of a UTF-8 caller's keys hostile bytes split into reads at random
// places, and checks that the door gets the same CP437 however they were split, never more
// bytes than were sent, and that every CP437 byte the door sends comes back from its UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wire/utf8_filter.h"

using cordavel::platform::Utf8Decoder;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<uint8_t> Decode(const uint8_t* data, size_t size, const uint8_t* lengths,
                            size_t count) {
  Utf8Decoder decoder;
  std::vector<uint8_t> out;
  size_t at = 0;
  for (size_t i = 0; i < count && at < size; ++i) {
    size_t piece = lengths[i] % 8;
    if (piece == 0) break;
    if (piece > size - at) piece = size - at;
    decoder.Decode(data + at, piece, out);
    at += piece;
  }
  decoder.Decode(data + at, size - at, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t split = size / 4;
  const uint8_t* keys = data + split;
  size_t keysSize = size - split;

  std::vector<uint8_t> whole = Decode(keys, keysSize, nullptr, 0);
  Check(Decode(keys, keysSize, data, split) == whole);
  Check(whole.size() <= keysSize);
  // ASCII passes as it is: the door gets exactly the ASCII bytes that were sent, in order,
  // besides the upper-half bytes of whole characters.
  std::vector<uint8_t> asciiIn, asciiOut;
  for (size_t i = 0; i < keysSize; ++i)
    if (keys[i] < 0x80) asciiIn.push_back(keys[i]);
  for (uint8_t b : whole)
    if (b < 0x80) asciiOut.push_back(b);
  Check(asciiIn == asciiOut);

  // The door's CP437 output, as UTF-8, decodes back to itself (7Fh, the house glyph, is no key).
  std::vector<uint8_t> sent, utf8;
  for (size_t i = 0; i < keysSize; ++i) {
    if (keys[i] == 0x7F) continue;
    sent.push_back(keys[i]);
    cordavel::platform::AppendCp437ForUtf8Caller(keys[i], utf8);
  }
  Check(Decode(utf8.data(), utf8.size(), data, split) == sent);
  return 0;
}
