// The PC's character set, code page 437, as the sysop's terminal shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cordavel::platform {

// The Unicode character of the glyph the PC shows for byte B (control codes have glyphs too).
[[nodiscard]] char32_t Cp437ToUnicode(uint8_t b);

// The byte 80h..FFh whose glyph is the Unicode character C, or 0 when no byte of the upper half
// shows it.
uint8_t Cp437FromUnicode(char32_t c);

// The CP437 form of the UTF-8 TEXT: each character as the byte whose glyph it is (ASCII as it
// is), a byte-order mark (U+FEFF) left out, and a character that no byte of the upper half shows
// as "?", noted in UNCONVERTIBLE when given. A malformed sequence gives "?" too.
[[nodiscard]] std::string Cp437FromUtf8(std::string_view text,
                                        std::vector<char32_t>* unconvertible = nullptr);

// Whether bytes fed in pieces are well-formed UTF-8: no stray or missing continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF. A sequence may be split across pieces.
class Utf8Validator {
 public:
  void Feed(std::string_view bytes);
  // Whether everything fed so far was well-formed and no sequence is left unfinished.
  bool Valid() const { return valid_ && missing_ == 0; }
  // Whether a malformed byte has been seen (no later piece can mend it).
  bool Failed() const { return !valid_; }
  // Whether a multi-byte sequence carried a character that shop text holds: one CP437 shows, or
  // punctuation, a currency or letter-like sign (a dash, curly quotes, the euro, a trade mark).
  // Short CP437 art can be well-formed UTF-8 too (DBh B1h, a block and a shade, is U+06F1, an
  // Arabic digit), but of characters no shop's text would hold.
  bool HoldsShopText() const { return shopText_; }

 private:
  bool valid_ = true;
  bool shopText_ = false;
  int missing_ = 0;     // continuation bytes still to come
  char32_t code_ = 0;   // the character so far
  char32_t least_ = 0;  // the smallest code its length may carry
};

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
