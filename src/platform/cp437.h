// The PC's character set, code page 437, as the sysop's terminal shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cordavel::platform {

// The Unicode character of the glyph the PC shows for byte B (control codes have glyphs too).
[[nodiscard]] char32_t Cp437ToUnicode(uint8_t b);

// The byte 80h..FFh whose glyph is the Unicode character C, or 0 when no byte of the upper half
// shows it.
uint8_t Cp437FromUnicode(char32_t c);

// Append the UTF-8 form of the glyph of byte B to OUT.
void AppendCp437AsUtf8(std::string& out, uint8_t b);

// The UTF-8 form of a CP437 TEXT.
[[nodiscard]] std::string Cp437ToUtf8(std::string_view text);

// The byte to send for B to a terminal that shows CP437 bytes itself: B, except that a control
// code (C0, DEL or C1), which the terminal would act on, becomes a printable stand-in.
[[nodiscard]] uint8_t Cp437ForRawTerminal(uint8_t b);

// The byte to send for B to a terminal that shows 7-bit ASCII only: a printable ASCII look-alike
// of B's glyph.
uint8_t Cp437ForAsciiTerminal(uint8_t b);

}  // namespace cordavel::platform
