// The caller's page of the sysop, and the sysop's chat with the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/color.h"

namespace cordavel {

// The word that did not fit on the last chat line, carried to the start of the next one.
extern std::string ChatCarry;

void PageSysop();
[[noreturn]] void ChatMode();
std::string ChatLine(uint8_t width, uint8_t tabSize, uint8_t colour);
void WriteLocal(std::string_view text, uint8_t withCrLf, Color color);
void DisplayLocalLine(Color color, std::string_view text);

}  // namespace cordavel
