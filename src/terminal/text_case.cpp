// The text-case helpers of the line input: upper case, proper case for names, one lower-case
// letter.
#include "terminal/text_case.h"

#include <string>
#include <string_view>

#include "terminal/text_util.h"

namespace cordavel {

namespace {

// C with a-z turned into A-Z.
char UpperCaseChar(char c) {
  return static_cast<char>(UpperKey(static_cast<uint8_t>(c)));
}

}  // namespace

// TEXT with every a-z turned into A-Z.
std::string UpperCase(std::string_view text) {
  std::string result = CutText(text);
  for (char& c : result) c = UpperCaseChar(c);
  return result;
}

// TEXT with a capital at the start of each word (after a blank or a "-") and the other capitals
// lowered: JOHN SMITH-JONES becomes John Smith-Jones.
std::string ProperCase(std::string_view text) {
  std::string result = CutText(text);
  for (size_t i = 0; i < result.size(); ++i) {
    bool wordStart = i == 0 || result[i - 1] == ' ' || result[i - 1] == '-';
    result[i] = wordStart ? UpperCaseChar(result[i]) : LowerCaseChar(result[i]);
  }
  return result;
}

// KEY with a-z turned into A-Z; every other key, the extended ones too, as it is.
uint8_t UpperKey(uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

// C upper-cased as the PC character set has it: a-z become A-Z, and an accented small letter
// becomes its capital where the set has one (\x82 e acute becomes \x90 E acute, \xA4 n tilde
// \xA5); a letter without a capital (u acute, sharp s) and every other character stay.
uint8_t UpperLetter(uint8_t c) {
  switch (c) {
    case 0x87:  // c cedilla
      return 0x80;
    case 0x81:  // u diaeresis
      return 0x9A;
    case 0x82:  // e acute
      return 0x90;
    case 0x84:  // a diaeresis
      return 0x8E;
    case 0x86:  // a ring
      return 0x8F;
    case 0x91:  // ae
      return 0x92;
    case 0x94:  // o diaeresis
      return 0x99;
    case 0xA4:  // n tilde
      return 0xA5;
    default:
      return UpperKey(c);
  }
}

// C with A-Z turned into a-z.
char LowerCaseChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace cordavel
