// The title screen, the sysop's start-up screen and the instruction screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cordavel {

// The five lines of the title banner, in the screen's own characters.
std::array<std::string, 5> BannerLines();

void ShowWelcome(uint8_t graphics);
void ShowTitle();
void ShowInstructions();

}  // namespace cordavel
