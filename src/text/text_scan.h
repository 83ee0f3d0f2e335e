// Scans of text for its control codes (the bytes below 32), sixteen bytes at a time where the
// processor has SSE2 and a machine word at a time otherwise: the display file's codes and the
// console's controls are all among them, and most of a screen has none.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cordavel::platform {

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at AT that is below 32: its top three bits are clear.
inline unsigned ControlsIn16(const char* at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i top = _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xE0)));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(top, _mm_setzero_si128())));
}
#endif

// How many bytes from the start of TEXT come before its first control code (all of them when it
// has none).
inline size_t ControlFreeRun(std::string_view text) {
  size_t i = 0;
#if defined(__SSE2__)
  if (text.size() >= 16) {
    for (; i + 16 <= text.size(); i += 16) {
      unsigned controls = ControlsIn16(text.data() + i);
      if (controls != 0) return i + static_cast<size_t>(__builtin_ctz(controls));
    }
    if (i == text.size()) return i;
    // The last sixteen bytes, of which those before I hold no control code (the loop saw them).
    size_t from = text.size() - 16;
    unsigned controls = ControlsIn16(text.data() + from);
    return controls != 0 ? from + static_cast<size_t>(__builtin_ctz(controls)) : text.size();
  }
#endif
  constexpr uint64_t Ones = 0x0101010101010101;
  constexpr uint64_t Highs = 0x8080808080808080;
  for (; i + sizeof(uint64_t) <= text.size(); i += sizeof(uint64_t)) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    // Some byte of the word is below 32 exactly when this is not 0.
    if (((word - 32 * Ones) & ~word & Highs) != 0) break;
  }
  while (i < text.size() && static_cast<uint8_t>(text[i]) >= 32) ++i;
  return i;
}

}  // namespace cordavel::platform
