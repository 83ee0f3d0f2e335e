// The PC BIOS scan codes of the keys the door knows: the second byte of a two-byte key.
#pragma once

#include <cstdint>

namespace cordavel::platform {

// PC scan codes of the keys the door knows.
namespace scan {
constexpr uint8_t AltC = 0x2E;
constexpr uint8_t AltX = 0x2D;
constexpr uint8_t F1 = 0x3B;
constexpr uint8_t F10 = 0x44;
constexpr uint8_t Home = 0x47;
constexpr uint8_t Up = 0x48;
constexpr uint8_t PgUp = 0x49;
constexpr uint8_t Left = 0x4B;
constexpr uint8_t Right = 0x4D;
constexpr uint8_t End = 0x4F;
constexpr uint8_t Down = 0x50;
constexpr uint8_t PgDn = 0x51;
constexpr uint8_t Ins = 0x52;
constexpr uint8_t Del = 0x53;
}  // namespace scan

}  // namespace cordavel::platform
