// Line input and prompts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cordavel {

std::string InputLine(std::string_view echoMask, int16_t upperFlag, int16_t maxLength);
char AskKey(std::string_view prompt, uint8_t fore);
void PressAnyKey(std::string_view prompt, uint8_t fore);
std::string InputPhone();
std::string UpperCase(std::string_view text);
std::string ProperCase(std::string_view text);
char LowerCaseChar(char c);
uint8_t UpperKey(uint8_t key);

// The toolkit's line buffer, shared by InputLine and the chat line editor.
extern std::string LineBuffer;

}  // namespace cordavel
