#include "terminal/display_codes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/text_scan.h"

namespace cordavel {

namespace {

constexpr uint8_t CtrlA = 1;
constexpr uint8_t CtrlB = 2;
constexpr uint8_t CtrlC = 3;
constexpr uint8_t CtrlD = 4;
constexpr uint8_t CtrlE = 5;
constexpr uint8_t CtrlF = 6;
constexpr uint8_t CtrlK = 11;
constexpr uint8_t CtrlL = 12;
constexpr uint8_t CtrlW = 23;
constexpr uint8_t EndOfText = 26;
constexpr uint8_t Escape = 27;

// The code that byte C stands for on its own (Text for every byte the door shows as it is; an
// escape is looked at with what follows it).
DisplayCode CodeOf(uint8_t c) {
  switch (c) {
    case CtrlA:
      return DisplayCode::WaitForEnter;
    case CtrlB:
    case CtrlC:
      return DisplayCode::Nothing;
    case CtrlD:
      return DisplayCode::PausesOn;
    case CtrlE:
      return DisplayCode::PausesOff;
    case CtrlF:
      return DisplayCode::CallerFact;
    case CtrlK:
      return DisplayCode::SessionFact;
    case CtrlL:
      return DisplayCode::ClearScreen;
    case CtrlW:
      return DisplayCode::PauseSecond;
    default:
      return DisplayCode::Text;
  }
}

// Whether the byte at AT of TEXT is a code that the door acts on (an escape only when it clears
// the screen).
bool ActsOnCodeAt(std::string_view text, size_t at) {
  auto c = static_cast<uint8_t>(text[at]);
  return c == Escape ? text.substr(at + 1, 3) == "[2J" : CodeOf(c) != DisplayCode::Text;
}

}  // namespace

// Text runs up to the first code the door acts on; a fact takes the letter after it.
LinePiece FirstPiece(std::string_view line) {
  size_t at = platform::ControlFreeRun(line);
  while (at < line.size() && !ActsOnCodeAt(line, at)) {
    at += 1 + platform::ControlFreeRun(line.substr(at + 1));
  }
  if (at > 0) return {DisplayCode::Text, line.substr(0, at)};
  auto c = static_cast<uint8_t>(line[0]);
  if (c == Escape) return {DisplayCode::ClearScreen, line.substr(0, 4)};
  DisplayCode code = CodeOf(c);
  bool fact = code == DisplayCode::CallerFact || code == DisplayCode::SessionFact;
  if (fact && line.size() == 1) return {DisplayCode::NoLetter, line};
  return {code, line.substr(0, fact ? 2 : 1)};
}

// The line end is held, with the text of the code before it, to the limit of one code's text.
std::string_view LineEndAfterCode(size_t codeText) {
  std::string_view lineEnd = "\r\n";
  return lineEnd.substr(0, CodeTextLimit - std::min(codeText, CodeTextLimit));
}

PlainLine PlainLineAhead(std::string_view ahead) {
  constexpr size_t MaxLine = 255;
  std::string_view scanned = ahead.substr(0, MaxLine + 1);
  size_t at = platform::ControlFreeRun(scanned);
  while (at < scanned.size() && ahead[at] != '\r' && ahead[at] != '\n') {
    if (ahead[at] == EndOfText || ActsOnCodeAt(ahead, at)) return {};
    at += 1 + platform::ControlFreeRun(scanned.substr(at + 1));
  }
  // The same test as the line reader's look ahead: the line end and two bytes more are at hand.
  if (at == scanned.size() || at + 2 >= ahead.size()) return {};
  if (ahead[at] == '\n') return {at, at + 1};
  if (ahead[at + 1] != '\n') return {};
  return {at, at + 2};
}

}  // namespace cordavel
