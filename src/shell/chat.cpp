#include "shell/chat.h"

#include "terminal/date_time.h"
#include "terminal/ending.h"
#include "terminal/keys.h"
#include "terminal/line_input.h"
#include "terminal/output.h"
#include "terminal/screen_blocks.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"
#include "terminal/text_util.h"

namespace cordavel {

std::string ChatCarry;

namespace {

constexpr uint8_t EnterKey = 13;
constexpr uint8_t TabKey = 9;
constexpr uint8_t EscapeKey = 27;

enum class ChatKeyClass { RubOut, Enter, Tab, Ignored, Ordinary };

// How the chat line editor takes KEY.
ChatKeyClass SortChatKey(uint8_t key) {
  if (key == 8 || key == 15 || key == 16 || key == 127) return ChatKeyClass::RubOut;
  if (key == EnterKey) return ChatKeyClass::Enter;
  if (key == TabKey) return ChatKeyClass::Tab;
  if ((key >= 1 && key <= 6) || key == 14 || (key >= 17 && key <= 28) || key >= 128) {
    return ChatKeyClass::Ignored;
  }
  return ChatKeyClass::Ordinary;
}

// Show TEXT in the chat's colour on both screens.
void ChatEcho(uint8_t colour, std::string_view text) {
  DisplayText(Color{.Fore = colour}, text);
}

}  // namespace

// Beep on the local machine for half a minute while the caller watches a row of dots.
void PageSysop() {
  DisplayText(Yellow, "Paging Sysop ");
  for (int i = 0; i < 30; ++i) {
    ConsoleWrite("\a");
    Delay(1000);
    DisplayText(Yellow, ".");
  }
  Delay(1000);
  ClearScreen();
}

// The sysop's chat with the caller, until the sysop presses Enter and then Escape; its end
// abandons whatever was interrupted and starts the main menu afresh.
void ChatMode() {
  ClearScreen();
  DisplayLine(Red, CenterText("Chat--Mode", 80));
  DisplayLocalLine(Red, CenterText("Hit RETURN once then ESCAPE to end chat", 80));
  ChatCarry.clear();
  uint8_t endKey = 0;
  do {
    ChatLine(75, 8, 7);
    // Only a line that the sysop ended is followed by the end test; the key read is dropped.
    if (TerminalState.KeyFromLocal) endKey = GetKey();
  } while (endKey != EscapeKey);
  throw ChatEnded();
}

// Read one chat line shared by both sides, wrapping the last word onto the next line when the
// line grows past WIDTH.
std::string ChatLine(uint8_t width, uint8_t tabSize, uint8_t colour) {
  if (width == 0) width = 77;
  if (tabSize > 32) tabSize = 8;
  if (colour > 15) colour = 7;
  std::string& line = LineBuffer;
  line = ChatCarry;
  ChatEcho(colour, line);
  bool ended = false;
  while (!ended) {
    uint8_t key;
    do {
      key = GetKey();
    } while (TerminalState.ExtendedKey);
    char ch = static_cast<char>(key);
    switch (SortChatKey(key)) {
      case ChatKeyClass::RubOut:
        if (!line.empty()) {
          EraseBack(' ');
          line.pop_back();
        }
        break;
      case ChatKeyClass::Enter:
        NewLine();
        ChatCarry.clear();
        ended = true;
        break;
      case ChatKeyClass::Tab:
        for (int i = 0; i < tabSize; ++i) {
          if (line.size() < width) {
            ChatEcho(colour, " ");
            line.push_back(' ');
          }
        }
        break;
      case ChatKeyClass::Ignored:
        break;
      case ChatKeyClass::Ordinary: {
        if (line.size() < width) {
          ChatEcho(colour, std::string_view(&ch, 1));
          line.push_back(ch);
          break;
        }
        // Word wrap: the blank nearest the end (never the first character) ends this line, and
        // the partial word after it starts the next one.
        line.push_back(ch);
        size_t blank = 0;
        for (size_t p = width; p >= 2; --p) {
          if (line[p - 1] == ' ') {
            blank = p;
            break;
          }
        }
        if (blank == 0) {
          ChatEcho(colour, std::string_view(&ch, 1));
          ChatCarry.clear();
        } else {
          ChatCarry = CutText(line.substr(blank), width);
          line.resize(blank);
          for (size_t i = 0; i < width - blank + 1; ++i) EraseBack(' ');
        }
        NewLine();
        ended = true;
        break;
      }
    }
  }
  if (TerminalState.StatusLineOn) DrawStatusLine();
  return line;
}

// Write TEXT on the local console only, in COLOR, and select the current colours
// again afterwards.
void WriteLocal(std::string_view text, uint8_t withCrLf, Color color) {
  std::string out(text);
  if (withCrLf == 1) out = CutText(out + "\r\n");
  SetColor(color);
  ConsoleWrite(out);
  SetColor(CurrentColor());
}

// Write a line on the local console only, keeping it above the status area.
void DisplayLocalLine(Color color, std::string_view text) {
  WriteLocal(text, 1, color);
  if (TerminalState.StatusLineOn) KeepStatusLine();
}

}  // namespace cordavel
