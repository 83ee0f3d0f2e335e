// The sysop's status area on lines 24 and 25 of the local screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cordavel {

void DrawStatusLine();
std::string FirstWords(std::string_view text, int16_t count);

}  // namespace cordavel
