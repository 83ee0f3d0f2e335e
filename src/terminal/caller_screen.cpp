#include "terminal/caller_screen.h"

#include <algorithm>

#include "text/text_scan.h"

namespace cordavel {

namespace {

constexpr uint8_t Nul = 0;
constexpr uint8_t Bell = 7;
constexpr uint8_t Backspace = 8;
constexpr uint8_t Tab = 9;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t FormFeed = 12;
constexpr uint8_t Return = 13;
constexpr uint8_t Esc = 27;

constexpr int LastColumn = CallerScreen::Columns - 1;

}  // namespace

// What becomes of BYTE, with the screen as it stands.
CallerScreen::Fate CallerScreen::FateOf(uint8_t byte) const {
  if (edge_ == Edge::None || escape_ != Escape::None || byte >= 32) return Fate::Pass;
  switch (byte) {
    case Nul:
    case Bell:
    case FormFeed:
    case Esc:
      return Fate::Pass;
    case Return:
      return edge_ == Edge::Wrapped ? Fate::Settle : Fate::Drop;
    case LineFeed:
      return edge_ == Edge::FullCr ? Fate::Drop : Fate::Settle;
    default:
      return Fate::Settle;
  }
}

CallerScreen::Fate CallerScreen::Take(uint8_t byte) {
  const Fate fate = FateOf(byte);
  if (escape_ != Escape::None) {
    EscapeByte(byte);
    return fate;
  }
  if (fate == Fate::Drop) {
    edge_ = byte == Return ? Edge::FullCr : Edge::Wrapped;
    return fate;
  }
  if (edge_ != Edge::None && (fate == Fate::Settle || byte >= 32)) {
    // The space and CR sent first, or the character itself, put the cursor at the row's start.
    edge_ = Edge::None;
    column_ = 0;
  }
  if (byte >= 32) {
    Print(1);
  } else {
    Control(byte);
  }
  return fate;
}

size_t CallerScreen::PassRun(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    if (edge_ == Edge::None && escape_ == Escape::None) {
      size_t run = platform::ControlFreeRun(text.substr(at));
      Print(run);
      at += run;
      if (at == text.size()) break;
    }
    auto byte = static_cast<uint8_t>(text[at]);
    if (FateOf(byte) != Fate::Pass) return at;
    Take(byte);
    ++at;
  }
  return at;
}

void CallerScreen::Feed(std::string_view text) {
  for (char c : text) Take(static_cast<uint8_t>(c));
}

// COUNT printed characters from where the cursor stands; the one that fills the last column
// leaves the cursor at the edge.
void CallerScreen::Print(size_t count) {
  if (column_ < 0 || count == 0) return;
  size_t total = static_cast<size_t>(column_) + count;
  rows_ += static_cast<int>(total / Columns);
  column_ = static_cast<int>(total % Columns);
  if (column_ == 0) edge_ = Edge::Full;
}

// A control code outside an escape sequence.
void CallerScreen::Control(uint8_t byte) {
  switch (byte) {
    case Return:
      column_ = 0;
      break;
    case LineFeed:
      ++rows_;
      break;
    case Backspace:
      if (column_ > 0) --column_;
      break;
    case Tab:
      if (column_ >= 0) column_ = std::min(LastColumn, (column_ / 8 + 1) * 8);
      break;
    case FormFeed:
      rows_ = 0;
      column_ = 0;
      edge_ = Edge::None;
      break;
    case Esc:
      escape_ = Escape::Esc;
      break;
    default:
      break;
  }
}

// A byte of an escape sequence (ESC and one character, or ESC [ parameters and a final byte).
void CallerScreen::EscapeByte(uint8_t byte) {
  if (escape_ == Escape::Esc) {
    if (byte == '[') {
      escape_ = Escape::Csi;
      params_[0] = params_[1] = 0;
      paramCount_ = 0;
      return;
    }
    escape_ = Escape::None;
    // Index, next line, reverse index, save and restore, reset: where the cursor stands after
    // them (or after anything at a full line's edge) is not followed.
    if (edge_ != Edge::None ||
        std::string_view("78DEMc").find(static_cast<char>(byte)) != std::string_view::npos) {
      edge_ = Edge::None;
      column_ = -1;
    }
    return;
  }
  if (byte >= '0' && byte <= '9') {
    int& param = params_[paramCount_];
    param = std::min(9999, param * 10 + (byte - '0'));
  } else if (byte == ';') {
    paramCount_ = 1;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    escape_ = Escape::None;
    Sequence(byte);
  } else if (byte < 0x20) {
    // A control code breaks the sequence off and acts as itself.
    escape_ = Escape::None;
    Control(byte);
  }
}

// The control sequence with FINAL and the parameters read.
void CallerScreen::Sequence(uint8_t final) {
  const int first = params_[0];
  const int count = std::max(1, first);
  switch (final) {
    case 'm':  // colours: the cursor stays, at a full line's edge too
    case 'h':
    case 'l':
      return;
    case 'H':
    case 'f':
      rows_ = std::max(0, first - 1);
      column_ = std::clamp(params_[1] - 1, 0, LastColumn);
      edge_ = Edge::None;
      return;
    case 'J':
      if (first == 2) {
        // ED 2: cleared (an ANSI-BBS terminal homes the cursor; the door sends the home too).
        rows_ = 0;
        column_ = 0;
        edge_ = Edge::None;
        return;
      }
      break;
    default:
      break;
  }
  if (edge_ != Edge::None || column_ < 0) {
    // The two kinds of terminal may stand apart after this: the column is no longer followed.
    edge_ = Edge::None;
    column_ = -1;
    return;
  }
  switch (final) {
    case 'A':
      rows_ = std::max(0, rows_ - count);
      break;
    case 'B':
      rows_ += count;
      break;
    case 'C':
      column_ = std::min(LastColumn, column_ + count);
      break;
    case 'D':
      column_ = std::max(0, column_ - count);
      break;
    case 'G':
      column_ = std::min(LastColumn, count - 1);
      break;
    case 'u':
      column_ = -1;
      break;
    default:
      break;
  }
}

}  // namespace cordavel
