/*
 * Translates between CP437 and UTF-8: output is encoded byte by byte with no state, while input is
 * gathered in a decoder that keeps its place between calls.
 */
#include "wire/utf8_filter.h"

#include "text/cp437.h"

namespace cordavel::platform {

void AppendCp437ForUtf8Caller(uint8_t byte, std::vector<uint8_t>& wire) {
  if (byte < 0x7F) {
    wire.push_back(byte);
    return;
  }
  char32_t c = Cp437ToUnicode(byte);
  // Two bytes carry 11 bits, enough for FFh (U+00A0, sent as C2 A0); the block DBh (U+2588) needs
  // three, E2 96 88.
  if (c < 0x800) {
    wire.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
    wire.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
  } else {
    wire.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
    wire.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    wire.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
  }
}

void Utf8Decoder::Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t byte = data[i];
    if (missing_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        code_ = (code_ << 6) | (byte & 0x3F);
        if (--missing_ == 0) {
          // C0 80 gives code 0, below the least_ of 80h, so it is dropped as overlong; surrogates
          // and codes past 10FFFFh go too.
          bool valid = code_ >= least_ && code_ <= 0x10FFFF && (code_ < 0xD800 || code_ > 0xDFFF);
          // 0 stands for no character here; a real NUL takes the one-byte path below.
          uint8_t cp437 = valid ? Cp437FromUnicode(code_) : 0;
          if (cp437 != 0) out.push_back(cp437);
        }
        continue;
      }
      // The sequence broke off: it is dropped, and this byte starts afresh.
      missing_ = 0;
    }
    if (byte < 0x80) {
      out.push_back(byte);
    } else if ((byte & 0xE0) == 0xC0) {
      code_ = byte & 0x1F;
      least_ = 0x80;
      missing_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      code_ = byte & 0x0F;
      least_ = 0x800;
      missing_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      code_ = byte & 0x07;
      least_ = 0x10000;
      missing_ = 3;
    }
    // Anything else (a continuation byte with no start, F8h..FFh) is no character.
  }
}

}  // namespace cordavel::platform
