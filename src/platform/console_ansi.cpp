// The console text stream of the local screen: bytes are shown and acted on as a DOS console with
// an ANSI driver does. Sequences have the form of ECMA-48's control sequences (ESC [, parameter
// bytes, one final byte); the console knows colours (SGR), cursor position and moves, erase
// display, erase line and save/restore of the cursor, and swallows every other sequence.
#include <array>
#include <string_view>

#include "platform/ansi_color.h"
#include "platform/video.h"

namespace cordavel::platform {

namespace {

using Screen = VideoScreen;
using State = VideoScreen::EscapeState;

// The largest parameter value kept; a bigger one only clamps the cursor the same way.
constexpr int ParamMax = 9999;

// The numeric parameters of one sequence.
struct Params {
  static constexpr int Omitted = -1;
  std::array<int, VideoScreen::ParamLimit + 1> Values{};
  int Count = 0;

  // Parameter INDEX, or FALLBACK when it is missing or left empty.
  int Get(int index, int fallback) const {
    if (index >= Count || Values[index] == Omitted) return fallback;
    return Values[index];
  }
  // A count or position parameter: missing, empty or 0 means 1.
  int Amount(int index) const {
    int value = Get(index, 1);
    return value < 1 ? 1 : value;
  }
};

// Read TEXT as numbers separated by semicolons; false when it holds anything else (private
// markers, intermediate bytes), which makes a sequence the console does not know.
bool ParseParams(std::string_view text, Params& params) {
  params.Count = 0;
  if (text.empty()) return true;
  int value = Params::Omitted;
  for (char c : text) {
    if (c == ';') {
      params.Values[params.Count++] = value;
      value = Params::Omitted;
    } else if (c >= '0' && c <= '9') {
      if (value == Params::Omitted) value = 0;
      value = value * 10 + (c - '0');
      if (value > ParamMax) value = ParamMax;
    } else {
      return false;
    }
  }
  params.Values[params.Count++] = value;
  return true;
}

// Move the cursor down one line, scrolling the whole screen at the last line.
void LineFeed(Screen& s) {
  if (s.CursorLine >= Screen::Lines) {
    s.ScrollScreen();
  } else {
    ++s.CursorLine;
  }
}

// Show B at the cursor in the text attribute and advance; past column 80 the cursor goes to the
// start of the next line at once, as the PC's teletype output does.
void PutGlyph(Screen& s, uint8_t b) {
  s.At(s.CursorColumn, s.CursorLine) = Cell{b, s.TextAttr};
  if (++s.CursorColumn > Screen::Columns) {
    s.CursorColumn = 1;
    LineFeed(s);
  }
}

// Count a bell for the sysop's terminal.
void Bell(Screen& s) {
  if (s.PendingBells < Screen::BellLimit) ++s.PendingBells;
}

// Step the cursor back one column, never past the start of the line.
void Backspace(Screen& s) {
  if (s.CursorColumn > 1) --s.CursorColumn;
}

// DOS expands a tab into blanks up to the next column that follows a multiple of 8.
void Tab(Screen& s) {
  do {
    PutGlyph(s, ' ');
  } while ((s.CursorColumn - 1) % 8 != 0);
}

// Return the cursor to column 1.
void CarriageReturn(Screen& s) {
  s.CursorColumn = 1;
}

// Begin an escape sequence.
void StartEscape(Screen& s) {
  s.Escape.State = State::Escape;
}

using ControlAction = void (*)(Screen&);

// The control codes the console acts on; every other code below 32 shows its glyph.
constexpr std::array<ControlAction, 32> Controls = [] {
  std::array<ControlAction, 32> table{};
  table[7] = Bell;
  table[8] = Backspace;
  table[9] = Tab;
  table[10] = LineFeed;
  table[13] = CarriageReturn;
  table[27] = StartEscape;
  return table;
}();

// Act on one byte outside an escape sequence.
void PutByte(Screen& s, uint8_t b) {
  if (b < Controls.size() && Controls[b]) {
    Controls[b](s);
  } else {
    PutGlyph(s, b);
  }
}

// Make the colour C (0-7) the foreground, keeping the bright bit.
void SetFore(Screen& s, uint8_t c) {
  s.TextAttr = static_cast<uint8_t>((s.TextAttr & 0xF8) | c);
}

// Make the colour C (0-7) the background, keeping the blink bit.
void SetBack(Screen& s, uint8_t c) {
  s.TextAttr = static_cast<uint8_t>((s.TextAttr & 0x8F) | (c << 4));
}

// Apply one select-graphic-rendition parameter to the text attribute.
void SelectRendition(Screen& s, int param) {
  uint8_t attr = s.TextAttr;
  uint8_t fore = attr & 0x07;
  uint8_t back = (attr >> 4) & 0x07;
  switch (param) {
    case 0:
      s.TextAttr = 0x07;
      s.Escape.Reverse = false;
      return;
    case 1:
      s.TextAttr = attr | 0x08;
      return;
    case 5:
      s.TextAttr = attr | 0x80;
      return;
    case 7:
      if (!s.Escape.Reverse) {
        s.TextAttr = static_cast<uint8_t>((attr & 0x88) | (fore << 4) | back);
        s.Escape.Reverse = true;
      }
      return;
    case 8:  // concealed: the foreground takes the background's colour
      s.TextAttr = static_cast<uint8_t>((attr & 0xF0) | back);
      return;
    default:
      break;
  }
  if (param >= 30 && param <= 37) {
    uint8_t c = PcColorOfAnsi(param - 30);
    if (s.Escape.Reverse)
      SetBack(s, c);
    else
      SetFore(s, c);
  } else if (param >= 40 && param <= 47) {
    uint8_t c = PcColorOfAnsi(param - 40);
    if (s.Escape.Reverse)
      SetFore(s, c);
    else
      SetBack(s, c);
  }
}

// SGR: every parameter in turn; none at all is a reset.
void SelectGraphics(Screen& s, const Params& p) {
  if (p.Count == 0) SelectRendition(s, 0);
  for (int i = 0; i < p.Count; ++i) SelectRendition(s, p.Get(i, 0));
}

// CUP and HVP: line and column, each 1 when left out.
void CursorPosition(Screen& s, const Params& p) {
  s.SetCursor(p.Amount(1), p.Amount(0));
}

// CUU, CUD, CUF, CUB: move by the count, stopping at the screen's edge.
void CursorUp(Screen& s, const Params& p) {
  s.SetCursor(s.CursorColumn, s.CursorLine - p.Amount(0));
}
void CursorDown(Screen& s, const Params& p) {
  s.SetCursor(s.CursorColumn, s.CursorLine + p.Amount(0));
}
void CursorForward(Screen& s, const Params& p) {
  s.SetCursor(s.CursorColumn + p.Amount(0), s.CursorLine);
}
void CursorBack(Screen& s, const Params& p) {
  s.SetCursor(s.CursorColumn - p.Amount(0), s.CursorLine);
}

// ED 2: blank the whole screen in the text attribute and home the cursor.
void EraseDisplay(Screen& s, const Params& p) {
  if (p.Get(0, 0) != 2) return;
  s.Cells.fill(Cell{' ', s.TextAttr});
  s.SetCursor(1, 1);
}

// EL: blank from the cursor to the end of its line.
void EraseLine(Screen& s, const Params& p) {
  if (p.Get(0, 0) == 0) s.ClearToEndOfLine();
}

// Remember the cursor position.
void SaveCursor(Screen& s, const Params&) {
  s.Escape.SavedColumn = s.CursorColumn;
  s.Escape.SavedLine = s.CursorLine;
}

// Go back to the remembered cursor position.
void RestoreCursor(Screen& s, const Params&) {
  s.SetCursor(s.Escape.SavedColumn, s.Escape.SavedLine);
}

using SequenceAction = void (*)(Screen&, const Params&);

struct Sequence {
  uint8_t Final;
  SequenceAction Run;
};

// The sequences the console knows, by final byte.
constexpr Sequence Sequences[] = {
    {'m', SelectGraphics}, {'H', CursorPosition}, {'f', CursorPosition}, {'A', CursorUp},
    {'B', CursorDown},     {'C', CursorForward},  {'D', CursorBack},     {'J', EraseDisplay},
    {'K', EraseLine},      {'s', SaveCursor},     {'u', RestoreCursor},
};

// Act on the finished sequence ESC [ PARAMS FINAL.
void RunSequence(Screen& s, std::string_view paramText, uint8_t final) {
  Params params;
  if (!ParseParams(paramText, params)) return;
  for (const Sequence& sequence : Sequences) {
    if (sequence.Final == final) {
      sequence.Run(s, params);
      return;
    }
  }
}

}  // namespace

void VideoScreen::ConsoleWrite(std::string_view bytes) {
  ConsoleWriteAbove(bytes, Lines);
}

size_t VideoScreen::ConsoleWriteAbove(std::string_view bytes, int lastLine) {
  SetCursor(CursorColumn, CursorLine);  // the cursor fields are open to everyone: keep them sound
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<uint8_t>(bytes[i]);
    switch (Escape.State) {
      case State::Text:
        PutByte(*this, b);
        break;
      case State::Escape:
        if (b == '[') {
          Escape.State = State::Csi;
          Escape.Params.clear();
        } else if (b >= 0x20 && b <= 0x7E) {
          Escape.State = State::Text;  // a two-byte escape the console does not know
        } else {
          Escape.State = State::Text;  // the escape is abandoned; the byte counts on its own
          PutByte(*this, b);
        }
        break;
      case State::Csi:
      case State::CsiIgnore:
        if (b >= 0x40 && b <= 0x7E) {
          bool known = Escape.State == State::Csi;
          Escape.State = State::Text;
          if (known) RunSequence(*this, Escape.Params, b);
          Escape.Params.clear();
        } else if (b >= 0x20 && b <= 0x3F) {
          if (Escape.State == State::Csi) {
            if (Escape.Params.size() < ParamLimit) {
              Escape.Params.push_back(static_cast<char>(b));
            } else {
              Escape.State = State::CsiIgnore;
              Escape.Params.clear();
            }
          }
        } else {
          Escape.State = State::Text;  // an unfinished sequence is dropped; the byte counts
          Escape.Params.clear();
          PutByte(*this, b);
        }
        break;
    }
    if (CursorLine > lastLine) return i + 1;
  }
  return bytes.size();
}

}  // namespace cordavel::platform
