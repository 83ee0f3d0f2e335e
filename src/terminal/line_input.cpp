#include "terminal/line_input.h"

#include <algorithm>

#include "terminal/keys.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"
#include "terminal/text_case.h"

namespace cordavel {

std::string LineBuffer;

namespace {

// The line buffer holds at most this many characters.
constexpr size_t LineLimit = 255;

// Show TEXT in the colours of the last display call.
void EchoText(std::string_view text) {
  DisplayText(CurrentColor(), text);
}

// Show the character C in the colours of the last display call.
void EchoChar(uint8_t c) {
  char ch = static_cast<char>(c);
  EchoText(std::string_view(&ch, 1));
}

}  // namespace

// Whether a caller may type C into a line as a letter of the PC character set.
bool IsCallerLetter(uint8_t c) {
  return (c >= 0x80 && c <= 0xA5) || c == 0xE1;
}

namespace {

enum class KeyClass { Nothing, Ignored, RubOut, Enter, Ordinary };

// How InputLine takes KEY.
KeyClass SortLineKey(uint8_t key) {
  if (key == 0) return KeyClass::Nothing;
  if (key == 8 || key == 16 || key == 127) return KeyClass::RubOut;
  if (key == 13) return KeyClass::Enter;
  if ((key >= 1 && key <= 6) || key == 9 || key == 14 || key == 15 || (key >= 17 && key <= 28) ||
      (key >= 128 && !IsCallerLetter(key))) {
    return KeyClass::Ignored;
  }
  return KeyClass::Ordinary;
}

}  // namespace

// Read a line of at most MAX_LENGTH characters, echoed (or masked) in the current colours and
// edited only by rubbing out from the end.
std::string InputLine(std::string_view echoMask, int16_t upperFlag, int16_t maxLength) {
  const bool masked = !echoMask.empty();
  const char mask = masked ? echoMask.front() : ' ';
  const size_t limit = maxLength < 0 ? 0 : std::min<size_t>(maxLength, LineLimit);
  LineBuffer.clear();
  for (;;) {
    uint8_t key = GetKey();
    if (TerminalState.ExtendedKey) continue;
    KeyClass keyClass = SortLineKey(key);
    if (keyClass == KeyClass::Enter) break;
    if (keyClass == KeyClass::RubOut) {
      if (!LineBuffer.empty()) {
        LineBuffer.pop_back();
        EraseBack(' ');
      }
    } else if (keyClass == KeyClass::Ordinary) {
      if (upperFlag == 1) key = UpperLetter(key);
      if (LineBuffer.size() >= limit) {
        EchoText("\a");
      } else {
        LineBuffer.push_back(static_cast<char>(key));
        EchoChar(masked ? static_cast<uint8_t>(mask) : key);
      }
    }
  }
  NewLine();
  if (TerminalState.StatusLineOn) DrawStatusLine();
  return LineBuffer;
}

// Ask a yes-or-no question; returns Y or N and leaves no trace of the prompt.
char AskKey(std::string_view prompt, uint8_t fore) {
  DisplayText(Color{.Fore = fore}, prompt);
  uint8_t key;
  do {
    key = UpperKey(GetKey());
  } while (key != 'Y' && key != 'N');
  char answer = static_cast<char>(key);
  DisplayText(Color{.Fore = fore}, std::string_view(&answer, 1));
  for (size_t i = 0; i <= prompt.size(); ++i) EraseBack(' ');
  return answer;
}

// Show PROMPT until any key is pressed, then rub it out.
void PressAnyKey(std::string_view prompt, uint8_t fore) {
  DisplayText(Color{.Fore = fore}, prompt);
  GetKey();
  for (size_t i = 0; i < prompt.size(); ++i) EraseBack(' ');
}

// Read a ten-digit telephone number shown as (nnn)nnn-nnnn; returns it as nnn-nnn-nnnn.
std::string InputPhone() {
  EchoText("(");
  std::string digits;
  while (digits.size() < 10) {
    uint8_t key = GetKey();
    if (key == 8) {
      if (digits.empty()) continue;
      if (digits.size() == 3 || digits.size() == 6) EraseBack(' ');
      EraseBack(' ');
      digits.pop_back();
    } else if (key >= '0' && key <= '9') {
      digits.push_back(static_cast<char>(key));
      EchoChar(key);
      if (digits.size() == 3) EchoText(")");
      if (digits.size() == 6) EchoText("-");
    }
  }
  DisplayLine(CurrentColor(), " ");
  if (TerminalState.StatusLineOn) DrawStatusLine();
  return digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" + digits.substr(6, 4);
}

}  // namespace cordavel
