// The serial driver's calls on the caller's line: what the door sends and receives goes through
// them, byte by byte or in runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace cordavel {

// The serial driver's calls on the caller's line.
bool InitFossil();
uint8_t ReceiveByte(uint8_t port);
bool RemoteKeyWaiting(uint8_t port);
bool CarrierPresent();
bool OutputDrained();
void SendByte(uint8_t b);
// Hand every byte of TEXT to the driver as SendByte does, in one piece where no drain is waited
// for; BEFORE_WAIT, when given, is told how many bytes went before each wait for the line.
void SendBytes(std::string_view text, const std::function<void(size_t)>& beforeWait = {});
// Wait, through the door's one poll and at most MAX_MS, until the caller's terminal has answered
// what the line asked it once it opened (its terminal type, its window size); the session checks
// run meanwhile.
void WaitForCallerTerminal(int maxMs);

}  // namespace cordavel
