// The colours of a text: PC text colours, background 0 to 7 and foreground 0 to 15 (8 to 15 the
// bright forms), and whether it blinks. One type, so that a background and a foreground can never
// change places on the way to the screen.
#pragma once

#include <cstdint>

namespace cordavel {

struct Color {
  uint8_t Back = 0;
  uint8_t Fore = 0;
  uint8_t Blink = 0;

  friend bool operator==(const Color&, const Color&) = default;
};

// The sixteen foreground colours on black, not blinking: the colours the door's texts are shown in.
inline constexpr Color Black{.Fore = 0};
inline constexpr Color Blue{.Fore = 1};
inline constexpr Color Green{.Fore = 2};
inline constexpr Color Cyan{.Fore = 3};
inline constexpr Color Red{.Fore = 4};
inline constexpr Color Magenta{.Fore = 5};
inline constexpr Color Brown{.Fore = 6};
inline constexpr Color LightGrey{.Fore = 7};
inline constexpr Color DarkGrey{.Fore = 8};
inline constexpr Color LightBlue{.Fore = 9};
inline constexpr Color LightGreen{.Fore = 10};
inline constexpr Color LightCyan{.Fore = 11};
inline constexpr Color LightRed{.Fore = 12};
inline constexpr Color LightMagenta{.Fore = 13};
inline constexpr Color Yellow{.Fore = 14};
inline constexpr Color White{.Fore = 15};

// COLOR, blinking.
constexpr Color Blinking(Color color) {
  color.Blink = 1;
  return color;
}

}  // namespace cordavel
