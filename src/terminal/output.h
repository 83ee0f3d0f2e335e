// Terminal output: every character goes to the caller through the serial driver and to the local
// console, with ANSI colour for callers that have it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "screen/color.h"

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
