// A caller whose terminal speaks UTF-8: the door's CP437 bytes go out as the UTF-8 forms of
// their glyphs, and the caller's UTF-8 comes in as CP437, a sequence split across reads joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cordavel::platform {

// Append the UTF-8 form of the door's byte BYTE to WIRE: a control code as it is (the terminal
// acts on it), any other byte as its glyph.
void AppendCp437ForUtf8Caller(uint8_t byte, std::vector<uint8_t>& wire);

class Utf8Decoder {
 public:
  // Append the CP437 bytes of the UTF-8 in DATA to OUT. A character with no CP437 form, a
  // malformed or overlong sequence and a stray byte are left out; an unfinished sequence waits
  // for the next call.
  void Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

 private:
  char32_t code_ = 0;
  char32_t least_ = 0;  // the smallest code the sequence may carry (shorter forms are overlong)
  int missing_ = 0;     // continuation bytes still to come
};

}  // namespace cordavel::platform
