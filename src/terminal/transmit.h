// Sending to the caller through the serial driver, a byte or a run at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace cordavel {

// Hand byte B to the driver, in the form the caller's screen needs, waiting for room first.
void SendByte(uint8_t b);
// Hand every byte of TEXT to the driver as SendByte does, in one piece where no drain is waited
// for; BEFORE_WAIT, when given, is told how many bytes went before each wait for the line.
void SendBytes(std::string_view text, const std::function<void(size_t)>& beforeWait = {});

}  // namespace cordavel
