// The sysop's console on Windows: its keys as the PC BIOS gave them (Alt-letters, function and
// cursor keys as 0 and their scan code, which the console reports as the PC's own), and the
// local screen drawn by the renderer through the console's virtual-terminal processing.
#pragma once

#include <windows.h>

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

// Whether HANDLE is a console's input or screen buffer.
[[nodiscard]] bool IsConsoleHandle(HANDLE handle);

}  // namespace cordavel::platform
