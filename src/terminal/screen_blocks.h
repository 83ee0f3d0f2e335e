// Direct reads and writes of the local text screen's cells: block moves, the one-line scroll
// that keeps console output above the status area, and painted boxes. Nothing here reaches the
// caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/video.h"
#include "terminal/color.h"

namespace cordavel {

uint8_t MakeAttr(Color color);
std::string RepeatChar(uint8_t count, char ch);
void WriteAt(uint8_t col, uint8_t line, uint8_t attr, std::string_view text);
void WriteCharsAt(uint8_t col, uint8_t line, std::string_view text);
void SaveBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
               std::vector<platform::Cell>& buffer);
void RestoreBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom,
                  const std::vector<platform::Cell>& buffer);
void MoveBlock(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t destLeft,
               uint8_t destTop);
void ScrollUp(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void PaintBox(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, Color color);
void KeepStatusLine();

}  // namespace cordavel
