// Terminal output: every character goes to the caller through the serial driver and to the local
// console, with ANSI colour for callers that have it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/color.h"

namespace cordavel {

// The local console text stream (the sysop's screen only).
void ConsoleWrite(std::string_view text);

// Select colours on both sides (only for ANSI callers); does not change the current colours.
void SetColor(Color color);

// The colours the last display call selected.
Color CurrentColor();

// The core display routine: MODE "CrLf" ends the line.
void Display(std::string_view text, std::string_view mode, Color color);
void DisplayLine(Color color, std::string_view text);
void DisplayText(Color color, std::string_view text);
void NewLine();
void EraseBack(char fill);
void ClearScreen();

std::string CenterText(std::string_view text, int16_t width);
std::string NumberText(int32_t value);

}  // namespace cordavel
