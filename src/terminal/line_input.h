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
// Whether C is one of the PC character set's letters that a caller may type into a line: 80h-A5h
// (the accented letters, with the currency signs among them) and E1h (sharp s).
bool IsCallerLetter(uint8_t c);

// The toolkit's line buffer, shared by InputLine and the chat line editor.
extern std::string LineBuffer;

}  // namespace cordavel
