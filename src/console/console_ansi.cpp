// The console text stream of the local screen: bytes are shown and acted on as a DOS console with
// an ANSI driver does. Sequences have the form of ECMA-48's control sequences (ESC [, parameter
// bytes, one final byte); the console knows colours (SGR), cursor position and moves, erase
// display, erase line and save/restore of the cursor, and swallows every other sequence.
#include <algorithm>
#include <array>
#include <string_view>

#include "console/ansi_color.h"
#include "console/video.h"
#include "text/text_scan.h"

namespace cordavel::platform {

namespace {

using Screen = VideoScreen;
using State = VideoScreen::EscapeState;

// The largest parameter value kept; a bigger one only clamps the cursor the same way.
constexpr int ParamMax = 9999;

// The numeric parameters of one sequence.
struct Params {
  static constexpr int Omitted = -1;
  // Only the first Count are set.
  std::array<int, VideoScreen::ParamLimit + 1> Values;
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

// Where the interpreter writes: the screen's cursor, attribute and escape state, and its lines,
// each of which lies in the screen's cells or, above a kept status area, in a buffer of its own.
struct Target {
  Screen& S;
  std::array<Cell*, Screen::Lines> Rows;

  Cell& At(int col, int line) { return Rows[line - 1][col - 1]; }
};

// A target whose lines are the screen's own cells.
Target OnScreen(Screen& s) {
  Target t{s, {}};
  for (int line = 0; line < Screen::Lines; ++line) t.Rows[line] = &s.At(1, line + 1);
  return t;
}

// Scroll every line of the target up one, blanking the last in the text attribute.
void ScrollTarget(Target& t) {
  for (int line = 0; line + 1 < Screen::Lines; ++line)
    std::copy_n(t.Rows[line + 1], Screen::Columns, t.Rows[line]);
  std::fill_n(t.Rows[Screen::Lines - 1], Screen::Columns, Cell{' ', t.S.TextAttr});
}

// Move the cursor down one line, scrolling the whole screen at the last line.
void LineFeed(Target& t) {
  if (t.S.CursorLine >= Screen::Lines) {
    ScrollTarget(t);
  } else {
    ++t.S.CursorLine;
  }
}

// Show B at the cursor in the text attribute and advance; past column 80 the cursor goes to the
// start of the next line at once, as the PC's teletype output does.
void PutGlyph(Target& t, uint8_t b) {
  Screen& s = t.S;
  t.At(s.CursorColumn, s.CursorLine) = Cell{b, s.TextAttr};
  if (++s.CursorColumn > Screen::Columns) {
    s.CursorColumn = 1;
    LineFeed(t);
  }
}

// Show the glyphs of RUN from the cursor on, as PutGlyph does one by one, stopping after the
// glyph that takes the cursor below LAST_LINE; the count of glyphs shown.
size_t PutGlyphs(Target& t, std::string_view run, int lastLine) {
  Screen& s = t.S;
  size_t shown = 0;
  while (shown < run.size()) {
    size_t count =
        std::min(run.size() - shown, static_cast<size_t>(Screen::Columns - s.CursorColumn + 1));
    Cell* cell = &t.At(s.CursorColumn, s.CursorLine);
    const uint8_t attr = s.TextAttr;
    const char* from = run.data() + shown;
    for (size_t i = 0; i < count; ++i) cell[i] = Cell{static_cast<uint8_t>(from[i]), attr};
    shown += count;
    s.CursorColumn += static_cast<int>(count);
    if (s.CursorColumn > Screen::Columns) {
      s.CursorColumn = 1;
      LineFeed(t);
      if (s.CursorLine > lastLine) break;
    }
  }
  return shown;
}

// Count a bell for the sysop's terminal.
void Bell(Target& t) {
  if (t.S.PendingBells < Screen::BellLimit) ++t.S.PendingBells;
}

// Step the cursor back one column, never past the start of the line.
void Backspace(Target& t) {
  if (t.S.CursorColumn > 1) --t.S.CursorColumn;
}

// DOS expands a tab into blanks up to the next column that follows a multiple of 8.
void Tab(Target& t) {
  do {
    PutGlyph(t, ' ');
  } while ((t.S.CursorColumn - 1) % 8 != 0);
}

// Return the cursor to column 1.
void CarriageReturn(Target& t) {
  t.S.CursorColumn = 1;
}

// Begin an escape sequence.
void StartEscape(Target& t) {
  t.S.Escape.State = State::Escape;
}

using ControlAction = void (*)(Target&);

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
void PutByte(Target& t, uint8_t b) {
  if (b < Controls.size() && Controls[b]) {
    Controls[b](t);
  } else {
    PutGlyph(t, b);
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
void SelectGraphics(Target& t, const Params& p) {
  if (p.Count == 0) SelectRendition(t.S, 0);
  for (int i = 0; i < p.Count; ++i) SelectRendition(t.S, p.Get(i, 0));
}

// CUP and HVP: line and column, each 1 when left out.
void CursorPosition(Target& t, const Params& p) {
  t.S.SetCursor(p.Amount(1), p.Amount(0));
}

// CUU, CUD, CUF, CUB: move by the count, stopping at the screen's edge.
void CursorUp(Target& t, const Params& p) {
  t.S.SetCursor(t.S.CursorColumn, t.S.CursorLine - p.Amount(0));
}
void CursorDown(Target& t, const Params& p) {
  t.S.SetCursor(t.S.CursorColumn, t.S.CursorLine + p.Amount(0));
}
void CursorForward(Target& t, const Params& p) {
  t.S.SetCursor(t.S.CursorColumn + p.Amount(0), t.S.CursorLine);
}
void CursorBack(Target& t, const Params& p) {
  t.S.SetCursor(t.S.CursorColumn - p.Amount(0), t.S.CursorLine);
}

// ED 2: blank the whole screen in the text attribute and home the cursor.
void EraseDisplay(Target& t, const Params& p) {
  if (p.Get(0, 0) != 2) return;
  for (Cell* row : t.Rows) std::fill_n(row, Screen::Columns, Cell{' ', t.S.TextAttr});
  t.S.SetCursor(1, 1);
}

// EL: blank from the cursor to the end of its line.
void EraseLine(Target& t, const Params& p) {
  if (p.Get(0, 0) != 0) return;
  Screen& s = t.S;
  std::fill(&t.At(s.CursorColumn, s.CursorLine), t.Rows[s.CursorLine - 1] + Screen::Columns,
            Cell{' ', s.TextAttr});
}

// Remember the cursor position.
void SaveCursor(Target& t, const Params&) {
  t.S.Escape.SavedColumn = t.S.CursorColumn;
  t.S.Escape.SavedLine = t.S.CursorLine;
}

// Go back to the remembered cursor position.
void RestoreCursor(Target& t, const Params&) {
  t.S.SetCursor(t.S.Escape.SavedColumn, t.S.Escape.SavedLine);
}

using SequenceAction = void (*)(Target&, const Params&);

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
void RunSequence(Target& t, std::string_view paramText, uint8_t final) {
  Params params;
  if (!ParseParams(paramText, params)) return;
  for (const Sequence& sequence : Sequences) {
    if (sequence.Final == final) {
      sequence.Run(t, params);
      return;
    }
  }
}

// Act on byte B where the interpreter stands.
void Interpret(Target& t, uint8_t b) {
  Screen::Parser& escape = t.S.Escape;
  switch (escape.State) {
    case State::Text:
      PutByte(t, b);
      break;
    case State::Escape:
      if (b == '[') {
        escape.State = State::Csi;
        escape.Params.clear();
      } else if (b >= 0x20 && b <= 0x7E) {
        escape.State = State::Text;  // a two-byte escape the console does not know
      } else {
        escape.State = State::Text;  // the escape is abandoned; the byte counts on its own
        PutByte(t, b);
      }
      break;
    case State::Csi:
    case State::CsiIgnore:
      if (b >= 0x40 && b <= 0x7E) {
        bool known = escape.State == State::Csi;
        escape.State = State::Text;
        if (known) RunSequence(t, escape.Params, b);
        escape.Params.clear();
      } else if (b >= 0x20 && b <= 0x3F) {
        if (escape.State == State::Csi) {
          if (escape.Params.size() < Screen::ParamLimit) {
            escape.Params.push_back(static_cast<char>(b));
          } else {
            escape.State = State::CsiIgnore;
            escape.Params.clear();
          }
        }
      } else {
        escape.State = State::Text;  // an unfinished sequence is dropped; the byte counts
        escape.Params.clear();
        PutByte(t, b);
      }
      break;
  }
}

// The length of the sequence ESC [ PARAMS FINAL that TEXT starts with, when all of it is there
// and its parameters are short enough to be kept; 0 otherwise (the byte-by-byte way takes it).
size_t WholeSequence(std::string_view text) {
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '[') return 0;
  size_t end = 2;
  while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x3F) ++end;
  if (end == text.size() || end - 2 > Screen::ParamLimit) return 0;
  auto final = static_cast<uint8_t>(text[end]);
  return final >= 0x40 && final <= 0x7E ? end + 1 : 0;
}

// The console text stream into T up to and with the first byte that leaves the cursor below
// LAST_LINE; the count of bytes taken. Glyphs in text go in runs.
size_t WriteAbove(Target& t, std::string_view bytes, int lastLine) {
  Screen& s = t.S;
  // The cursor fields are open to everyone: keep them sound.
  s.SetCursor(s.CursorColumn, s.CursorLine);
  size_t i = 0;
  while (i < bytes.size()) {
    if (s.Escape.State == State::Text && s.CursorLine <= lastLine) {
      size_t run = ControlFreeRun(bytes.substr(i));
      if (run > 0) {
        i += PutGlyphs(t, bytes.substr(i, run), lastLine);
        if (s.CursorLine > lastLine) return i;
        continue;
      }
      size_t length = WholeSequence(bytes.substr(i));
      if (length > 0) {
        RunSequence(t, bytes.substr(i + 2, length - 3),
                    static_cast<uint8_t>(bytes[i + length - 1]));
        i += length;
        if (s.CursorLine > lastLine) return i;
        continue;
      }
    }
    Interpret(t, static_cast<uint8_t>(bytes[i++]));
    if (s.CursorLine > lastLine) return i;
  }
  return bytes.size();
}

}  // namespace

void VideoScreen::ConsoleWrite(std::string_view bytes) {
  ConsoleWriteAbove(bytes, Lines);
}

size_t VideoScreen::ConsoleWriteAbove(std::string_view bytes, int lastLine) {
  Target t = OnScreen(*this);
  return WriteAbove(t, bytes, lastLine);
}

ConsoleAbove::ConsoleAbove(VideoScreen& screen, int lastLine)
    : screen_(screen), lastLine_(std::clamp(lastLine, 1, VideoScreen::Lines)) {}

ConsoleAbove::~ConsoleAbove() {
  Settle();
}

void ConsoleAbove::Write(std::string_view bytes) {
  Target t = OnScreen(screen_);
  auto useWindow = [&] {
    for (int line = 0; line < lastLine_; ++line) t.Rows[line] = Row(top_ + line);
  };
  if (top_ >= 0) useWindow();
  while (!bytes.empty()) {
    bytes.remove_prefix(WriteAbove(t, bytes, lastLine_));
    if (screen_.CursorLine > lastLine_) {
      int column = screen_.CursorColumn;
      ScrollUp();
      useWindow();
      screen_.SetCursor(column, lastLine_);
    }
  }
}

void ConsoleAbove::Settle() {
  if (top_ < 0) return;
  for (int line = 0; line < lastLine_; ++line)
    std::copy_n(Row(top_ + line), VideoScreen::Columns, &screen_.At(1, line + 1));
  top_ = -1;
}

Cell* ConsoleAbove::Row(int index) {
  return &buffer_[static_cast<size_t>(index) * VideoScreen::Columns];
}

// Scroll lines 1 to the last up one in the buffer: the new last line keeps the attributes of the
// one above it, blanked. A line end ends any escape sequence left open, as it does on the screen.
void ConsoleAbove::ScrollUp() {
  const int rows = 2 * lastLine_;
  if (top_ < 0) {
    buffer_.resize(static_cast<size_t>(rows) * VideoScreen::Columns);
    std::copy_n(screen_.Cells.begin(), static_cast<size_t>(lastLine_) * VideoScreen::Columns,
                buffer_.begin());
    top_ = 0;
  }
  if (top_ + lastLine_ == rows) {
    std::copy_n(Row(top_), static_cast<size_t>(lastLine_) * VideoScreen::Columns, Row(0));
    top_ = 0;
  }
  const Cell* last = Row(top_ + lastLine_ - 1);
  std::array<Cell, VideoScreen::Columns> blank;
  for (int col = 0; col < VideoScreen::Columns; ++col) blank[col] = Cell{' ', last[col].Attr};
  std::copy(blank.begin(), blank.end(), Row(top_ + lastLine_));
  ++top_;
  if (screen_.Escape.State == State::Csi || screen_.Escape.State == State::CsiIgnore)
    screen_.Escape.Params.clear();
  screen_.Escape.State = State::Text;
}

}  // namespace cordavel::platform
