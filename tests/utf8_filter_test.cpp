/*
 * Checks both directions of a UTF-8 caller's line: CP437 bytes from the door are encoded one at a
 * time, and the caller's UTF-8 is decoded back to CP437. Two helpers turn the byte vectors into
 * strings, and a round trip ties the directions together. Encoding needs no memory between bytes,
 * but decoding does, since a sequence may arrive in several reads.
 */
#include "wire/utf8_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp437.h"

namespace cordavel::platform {
namespace {

std::string ForCaller(const std::string& door) {
  std::vector<uint8_t> wire;
  for (char c : door) AppendCp437ForUtf8Caller(static_cast<uint8_t>(c), wire);
  return std::string(wire.begin(), wire.end());
}

// One decoder serves all the chunks, so a sequence left open by one is finished by the next: C3h,
// then A9h, gives the single byte 82h.
std::string Decoded(const std::vector<std::string>& chunks) {
  Utf8Decoder decoder;
  std::vector<uint8_t> out;
  for (const std::string& chunk : chunks)
    decoder.Decode(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), out);
  return std::string(out.begin(), out.end());
}

TEST(Utf8Caller, TheDoorsCp437GoesOutAsUtf8) {
  struct Case {
    const char* name;
    std::string door;
    std::string want;
  } cases[] = {
      {"ASCII and controls as they are", "Hi\r\n\x1b[2J\x07\x08\x0c", "Hi\r\n\x1b[2J\x07\x08\x0c"},
      {"full block and medium shade", "\xdb\xb1", "\xe2\x96\x88\xe2\x96\x92"},
      {"e acute", "\x82", "\xc3\xa9"},
      {"the last byte, a no-break space", "\xff", "\xc2\xa0"},
      {"the house glyph of 7Fh", "\x7f", "\xe2\x8c\x82"},
  };
  for (const Case& c : cases) EXPECT_EQ(ForCaller(c.door), c.want) << c.name;
}

TEST(Utf8Caller, EveryUpperHalfByteComesBackFromItsUtf8) {
  // The counter is an int because a uint8_t could never pass 0xFF and the loop would not end.
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string utf8 = ForCaller(std::string(1, static_cast<char>(b)));
    EXPECT_EQ(Decoded({utf8}), std::string(1, static_cast<char>(b))) << b;
  }
}

// Input without an accepted CP437 form vanishes with no substitute, and the text around it stays.
// Overlong forms count as such: C0h AFh would otherwise decode to 2Fh, a slash. Some literals are
// split before a letter because "\xacb" would be read as one hex escape.
TEST(Utf8Caller, TheCallersUtf8ComesInAsCp437) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string want;
  } cases[] = {
      {"ASCII as it is", {"Yes\r"}, "Yes\r"},
      {"e acute", {"caf\xc3\xa9"}, "caf\x82"},
      {"split across reads", {"\xc3", "\xa9"}, "\x82"},
      {"a three-byte sequence split twice", {"\xe2", "\x96", "\x88!"}, "\xdb!"},
      {"no CP437 form: the euro sign",
       {"a\xe2\x82\xac"
        "b"},
       "ab"},
      {"no CP437 form: an emoji",
       {"a\xf0\x9f\x98\x80"
        "b"},
       "ab"},
      {"overlong slash",
       {"a\xc0\xaf"
        "b"},
       "ab"},
      {"overlong three-byte e acute",
       {"a\xe0\x83\xa9"
        "b"},
       "ab"},
      {"a surrogate",
       {"a\xed\xa0\x80"
        "b"},
       "ab"},
      {"beyond U+10FFFF",
       {"a\xf4\x90\x80\x80"
        "b"},
       "ab"},
      {"a stray continuation byte",
       {"a\xa9"
        "b"},
       "ab"},
      {"F8h and FFh",
       {"a\xf8\xff"
        "b"},
       "ab"},
      {"a sequence broken by ASCII keeps the ASCII",
       {"\xc3"
        "A"},
       "A"},
      {"a sequence broken by a new one", {"\xe2\xc3\xa9"}, "\x82"},
      {"a C1 control has no CP437 form", {"\xc2\x85"}, ""},
      {"a control glyph is not typed as a control", {"\xe2\x98\xba"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.chunks), c.want) << c.name;
}

}  // namespace
}  // namespace cordavel::platform
