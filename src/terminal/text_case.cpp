// The text-case helpers of the line input: upper case, proper case for names, one lower-case
// letter.
#include <string>
#include <string_view>

#include "terminal/line_input.h"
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

// C with A-Z turned into a-z.
char LowerCaseChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace cordavel
