// The PC's eight colours in ANSI's numbering: the PC counts blue, green, red from bit 0, ANSI red,
// green, blue, so the same colours stand in another order (ECMA-48 SGR 30-37 and 40-47).
#pragma once

#include <cstdint>

namespace cordavel::platform {

// Colour N of one numbering is colour AnsiColorOrder[N] of the other: the swap of blue and red is
// its own inverse.
inline constexpr uint8_t AnsiColorOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI colour digit ('0'-'7') of PC colour PC (its low three bits).
constexpr char AnsiColorDigit(int pc) {
  return static_cast<char>('0' + AnsiColorOrder[pc & 7]);
}

// The PC colour of ANSI colour ANSI (0-7).
constexpr uint8_t PcColorOfAnsi(int ansi) {
  return AnsiColorOrder[ansi & 7];
}

}  // namespace cordavel::platform
