/*
 * Builds key-down records by hand and compares the bytes AppendConsoleKey appends for them with a
 * table. A plain character is expected as one CP437 byte, a function key, arrow or Alt chord as 0
 * followed by its scan code, and a bare modifier as nothing.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "platform/win32/console_win32.h"

namespace {

using cordavel::platform::AppendConsoleKey;

// A key-down record: virtual key VK, scan code SCAN, character C, modifier STATE.
KEY_EVENT_RECORD Key(WORD vk, WORD scan, wchar_t c, DWORD state = 0, WORD repeat = 1) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = TRUE;
  // One record can stand for several presses: 'a' with a count of 3 must append three bytes.
  key.wRepeatCount = repeat;
  key.wVirtualKeyCode = vk;
  key.wVirtualScanCode = scan;
  key.uChar.UnicodeChar = c;
  key.dwControlKeyState = state;
  return key;
}

TEST(ConsoleKeys, GiveTheBiosBytesOfEachKey) {
  struct Case {
    const char* what;
    // Alt with Ctrl counts as AltGr: '@' comes through as itself, while right Alt alone with X
    // gives 0, 0x2D.
    KEY_EVENT_RECORD key;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a letter", Key('A', 0x1E, L'a'), {'a'}},
      {"Enter", Key(VK_RETURN, 0x1C, L'\r'), {'\r'}},
      {"Ctrl-C, a key of its own", Key('C', 0x2E, 3, LEFT_CTRL_PRESSED), {3}},
      {"Alt-C, the chat key", Key('C', 0x2E, L'c', LEFT_ALT_PRESSED), {0, 0x2E}},
      {"Alt-X with the right Alt", Key('X', 0x2D, 0, RIGHT_ALT_PRESSED), {0, 0x2D}},
      {"AltGr gives its character",
       Key('Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED),
       {'@'}},
      {"F1", Key(VK_F1, 0x3B, 0), {0, 0x3B}},
      {"F10", Key(VK_F10, 0x44, 0), {0, 0x44}},
      {"the Up arrow", Key(VK_UP, 0x48, 0, ENHANCED_KEY), {0, 0x48}},
      {"Page Down", Key(VK_NEXT, 0x51, 0, ENHANCED_KEY), {0, 0x51}},
      {"Delete", Key(VK_DELETE, 0x53, 0, ENHANCED_KEY), {0, 0x53}},
      {"an accented letter in CP437", Key(0, 0, L'\u00E9'), {0x82}},
      {"a character CP437 has not", Key(0, 0, L'\u20AC'), {}},
      {"Shift alone", Key(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), {}},
      {"Alt alone", Key(VK_MENU, 0x38, 0, LEFT_ALT_PRESSED), {}},
      {"F11, no key of the door's", Key(VK_F11, 0x57, 0), {}},
      {"a key held down", Key('A', 0x1E, L'a', 0, 3), {'a', 'a', 'a'}},
  };
  for (const Case& c : cases) {
    // A new queue for each case, since keys are appended and leftovers would spoil the next
    // comparison.
    std::deque<uint8_t> keys;
    AppendConsoleKey(c.key, keys);
    EXPECT_EQ(std::vector<uint8_t>(keys.begin(), keys.end()), c.bytes) << c.what;
  }
}

}  // namespace
