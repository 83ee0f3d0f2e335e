// Scans of text for its control codes (the bytes below 32), a machine word at a time: the display
// file's codes and the console's controls are all among them, and most of a screen has none.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace cordavel::platform {

// How many bytes from the start of TEXT come before its first control code (all of them when it
// has none).
inline size_t ControlFreeRun(std::string_view text) {
  constexpr uint64_t Ones = 0x0101010101010101;
  constexpr uint64_t Highs = 0x8080808080808080;
  size_t i = 0;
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
