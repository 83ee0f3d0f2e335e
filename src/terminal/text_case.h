// The text-case helpers: upper case, proper case for names, one key or letter in either case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cordavel {

std::string UpperCase(std::string_view text);
std::string ProperCase(std::string_view text);
char LowerCaseChar(char c);
uint8_t UpperKey(uint8_t key);
uint8_t UpperLetter(uint8_t c);

}  // namespace cordavel
