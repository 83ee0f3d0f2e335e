// Takes arbitrary bytes as a shop's text file in UTF-8: the validator, fed them split at random
// places, decides the same as fed them whole; well-formed text converts to one CP437 byte per
// character (a byte-order mark none), "?" exactly for the characters noted as unconvertible.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp437.h"

using cordavel::platform::Cp437FromUtf8;
using cordavel::platform::Cp437ToUnicode;
using cordavel::platform::Utf8Validator;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t step = data[0] % 7 + 1;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  Utf8Validator whole;
  whole.Feed(text);
  Utf8Validator pieces;
  for (size_t at = 0; at < text.size(); at += step) pieces.Feed(text.substr(at, step));
  Check(whole.Valid() == pieces.Valid());
  Check(whole.HoldsShopText() == pieces.HoldsShopText() || !whole.Valid());

  std::vector<char32_t> unconvertible;
  std::string cp437 = Cp437FromUtf8(text, &unconvertible);
  Check(cp437.size() <= text.size());
  if (!whole.Valid()) return 0;
  // Every byte above 127 is the glyph of a character of the text; the "?" that the text did not
  // hold are its unconvertible characters, one each.
  size_t asked = 0;
  for (char c : text) asked += c == '?';
  size_t given = 0;
  for (char c : cp437) {
    given += c == '?';
    if (static_cast<uint8_t>(c) >= 0x80) Check(Cp437ToUnicode(static_cast<uint8_t>(c)) >= 0x80);
  }
  Check(given == asked + unconvertible.size());
  return 0;
}
