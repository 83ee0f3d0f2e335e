// The sysop's console on Windows: its keys as the PC BIOS gave them (Alt-letters, function and
// cursor keys as 0 and their scan code, which the console reports as the PC's own), and the
// local screen drawn by the renderer through the console's virtual-terminal processing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "console/renderer.h"
#include "platform/keyboard.h"
#include "platform/local_display.h"

namespace cordavel::platform {

// The keys of the console whose input handle is IN, read raw (Ctrl-C is a key, no echo, no
// line editing, no mouse selection) until the keyboard is destroyed, when the console's modes
// are put back. Its wait descriptor is IN itself.
[[nodiscard]] std::unique_ptr<Keyboard> MakeConsoleKeyboard(HANDLE in);

// The local screen on the console whose output handle is OUT, in CHARSET, at the size of the
// console's window, read at every frame. The console's modes and output code page are put back
// when the display ends.
[[nodiscard]] std::unique_ptr<LocalDisplay> MakeConsoleDisplay(HANDLE out, SysopCharset charset);

// Append to KEYS the bytes of the key-down record KEY as the PC BIOS gave them: an Alt-letter
// (not AltGr, which the console reports as Ctrl with right Alt) and the function and cursor keys
// as 0 and the scan code, a character as its CP437 byte, each as often as the record repeats
// it; a key that gives neither (Shift alone, a character CP437 has not) adds nothing.
void AppendConsoleKey(const KEY_EVENT_RECORD& key, std::deque<uint8_t>& keys);

// Whether HANDLE is a console's input or screen buffer.
[[nodiscard]] bool IsConsoleHandle(HANDLE handle);

}  // namespace cordavel::platform
