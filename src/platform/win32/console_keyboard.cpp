// The sysop's keys from the console's input records.
#include <windows.h>

#include <cstdint>
#include <deque>

#include "console/scan_codes.h"
#include "platform/win32/console_win32.h"
#include "platform/win32/wait_handle.h"
#include "text/cp437.h"

namespace cordavel::platform {

namespace {

// Records taken from the console in one read.
constexpr DWORD ReadChunk = 64;
// Keys held before the console is read again: a long paste waits in the console's own buffer.
constexpr size_t QueueLimit = 64;

// Whether SCAN is the scan code of a key the door takes as 0 and the code: F1 to F10, and the
// cursor and editing keys.
bool IsTwoByteKey(WORD scan) {
  return (scan >= scan::F1 && scan <= scan::F10) || (scan >= scan::Home && scan <= scan::Del);
}

class ConsoleKeyboard : public Keyboard {
 public:
  explicit ConsoleKeyboard(HANDLE in) : in_(in) {
    if (!GetConsoleMode(in_, &saved_)) {
      closed_ = true;
      return;
    }
    restore_ = true;
    // Raw: no line editing, no echo, Ctrl-C a key and no mouse selection, which would hold the
    // door's output; ENABLE_EXTENDED_FLAGS lets the quick-edit bit be cleared.
    SetConsoleMode(in_, ENABLE_EXTENDED_FLAGS);
  }

  ~ConsoleKeyboard() override {
    if (restore_) SetConsoleMode(in_, saved_);
  }

  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  bool KeyWaiting() override {
    if (keys_.empty()) TakeIn();
    return !keys_.empty();
  }

  // Read the records waiting (never blocking): keys into the queue, everything else (the
  // mouse, focus, a resize) dropped so that the input handle is no longer set.
  void TakeIn() override {
    while (!closed_ && keys_.size() < QueueLimit) {
      DWORD waiting = 0;
      if (!GetNumberOfConsoleInputEvents(in_, &waiting)) {
        closed_ = true;
        return;
      }
      if (waiting == 0) return;
      INPUT_RECORD records[ReadChunk];
      DWORD got = 0;
      if (!ReadConsoleInputW(in_, records, waiting < ReadChunk ? waiting : ReadChunk, &got)) {
        closed_ = true;
        return;
      }
      for (DWORD i = 0; i < got; ++i) {
        if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown)
          AppendConsoleKey(records[i].Event.KeyEvent, keys_);
      }
    }
  }

  uint8_t ReadKey() override {
    if (keys_.empty()) TakeIn();
    if (keys_.empty()) return 0;
    uint8_t key = keys_.front();
    keys_.pop_front();
    return key;
  }

  // The console's input handle is set while records wait; a full queue is not offered, so a
  // door that leaves the keys unread does not wake at once.
  int WaitDescriptor() const override {
    return closed_ || keys_.size() >= QueueLimit ? -1 : DescriptorOfHandle(in_);
  }

  // The console gives ESC as a key of its own: nothing is ever pending.
  int PendingTimeoutMs() override { return -1; }

 private:
  HANDLE in_;
  DWORD saved_ = 0;
  bool restore_ = false;
  bool closed_ = false;
  std::deque<uint8_t> keys_;
};

}  // namespace

// The BIOS bytes of one key record (console_win32.h).
void AppendConsoleKey(const KEY_EVENT_RECORD& key, std::deque<uint8_t>& keys) {
  DWORD state = key.dwControlKeyState;
  bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  char32_t c = key.uChar.UnicodeChar;
  uint8_t first = 0;
  uint8_t second = 0;
  bool twoBytes = false;
  if (alt && !ctrl) {
    // Alt pressed, or Alt alone: the modifiers give no key.
    if (key.wVirtualKeyCode == VK_SHIFT || key.wVirtualKeyCode == VK_CONTROL ||
        key.wVirtualKeyCode == VK_MENU || key.wVirtualScanCode == 0 ||
        key.wVirtualScanCode >= 0x80) {
      return;
    }
    twoBytes = true;
    second = static_cast<uint8_t>(key.wVirtualScanCode);
  } else if (c != 0) {
    first = c < 0x80 ? static_cast<uint8_t>(c) : Cp437FromUnicode(c);
    if (first == 0) return;
  } else if (IsTwoByteKey(key.wVirtualScanCode)) {
    twoBytes = true;
    second = static_cast<uint8_t>(key.wVirtualScanCode);
  } else {
    return;
  }
  int times = key.wRepeatCount ? key.wRepeatCount : 1;
  for (int i = 0; i < times; ++i) {
    keys.push_back(first);
    if (twoBytes) keys.push_back(second);
  }
}

std::unique_ptr<Keyboard> MakeConsoleKeyboard(HANDLE in) {
  return std::make_unique<ConsoleKeyboard>(in);
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

std::unique_ptr<Keyboard> MakeNoKeyboard() {
  class NoKeyboard : public Keyboard {
   public:
    bool KeyWaiting() override { return false; }
    uint8_t ReadKey() override { return 0; }
    int WaitDescriptor() const override { return -1; }
    int PendingTimeoutMs() override { return -1; }
  };
  return std::make_unique<NoKeyboard>();
}

}  // namespace cordavel::platform
