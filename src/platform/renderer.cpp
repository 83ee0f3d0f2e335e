#include "platform/renderer.h"

#include <algorithm>
#include <string_view>

#include "platform/ansi_color.h"
#include "platform/cp437.h"

namespace cordavel::platform {

namespace {

using Screen = VideoScreen;

// ESC [ N FINAL, with N left out when it is 1 (the default of every move).
std::string Csi(int n, char final) {
  std::string text = "\x1b[";
  if (n != 1) text += std::to_string(n);
  text.push_back(final);
  return text;
}

// CUP to COL, LINE, in its shortest form.
std::string CursorPosition(int col, int line) {
  std::string text = "\x1b[";
  if (line != 1 || col != 1) text += std::to_string(line);
  if (col != 1) {
    text.push_back(';');
    text += std::to_string(col);
  }
  text.push_back('H');
  return text;
}

// The shortest bytes that take the terminal's cursor from FROMCOL, FROMLINE to COL, LINE (a 0
// means not known).
std::string Motion(int fromCol, int fromLine, int col, int line) {
  if (fromCol == col && fromLine == line) return "";
  std::string best = CursorPosition(col, line);
  auto consider = [&best](std::string text) {
    if (text.size() < best.size()) best = std::move(text);
  };
  if (fromLine > 0) {
    std::string vertical;
    if (line > fromLine) vertical = Csi(line - fromLine, 'B');
    if (line < fromLine) vertical = Csi(fromLine - line, 'A');
    // From column 1: a carriage return is sound even where the column is not known. Line feeds
    // follow it only, so a terminal that adds a carriage return to each does no harm.
    std::string fromStart = "\r";
    if (line > fromLine && line - fromLine <= 3) {
      fromStart.append(line - fromLine, '\n');
    } else {
      fromStart += vertical;
    }
    if (col > 1) fromStart += Csi(col - 1, 'C');
    consider(fromStart);
    if (fromCol > 0) {
      std::string across;
      if (col > fromCol) across = Csi(col - fromCol, 'C');
      if (col == fromCol - 1) across = "\b";
      if (col < fromCol - 1) across = Csi(fromCol - col, 'D');
      consider(vertical + across);
    }
  }
  return best;
}

// The SGR sequence that turns the terminal from attribute FROM (-1: not known) to TO: bright is
// bold, blink is blink; empty when nothing changes.
std::string Rendition(int from, uint8_t to) {
  if (from == to) return "";
  int fore = to & 0x07;
  int back = (to >> 4) & 0x07;
  bool bright = to & 0x08;
  bool blink = to & 0x80;
  std::string full = "\x1b[0";
  if (bright) full += ";1";
  if (blink) full += ";5";
  full += ";3";
  full.push_back(AnsiColorDigit(fore));
  full += ";4";
  full.push_back(AnsiColorDigit(back));
  full.push_back('m');
  if (from < 0) return full;

  std::string parts;
  auto add = [&parts](std::string_view part) {
    if (!parts.empty()) parts.push_back(';');
    parts += part;
  };
  bool wasBright = from & 0x08;
  bool wasBlink = from & 0x80;
  if (wasBright && !bright) add("22");
  if (!wasBright && bright) add("1");
  if (wasBlink && !blink) add("25");
  if (!wasBlink && blink) add("5");
  if ((from & 0x07) != fore) add(std::string{'3', AnsiColorDigit(fore)});
  if (((from >> 4) & 0x07) != back) add(std::string{'4', AnsiColorDigit(back)});
  std::string changes = "\x1b[" + parts + "m";
  return changes.size() < full.size() ? changes : full;
}

// The attribute of a small terminal's note: bright white on blue.
constexpr uint8_t NoteAttr = 0x1F;

// The size of one side of the area drawn: the terminal's, at most the screen's (0: not known).
int DrawnSize(int window, int screen) {
  return window <= 0 ? screen : std::min(window, screen);
}

}  // namespace

SysopCharset SysopCharsetForLocale(std::string_view locale) {
  size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return SysopCharset::Utf8;
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string name;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (name.empty() || name == "UTF8") return SysopCharset::Utf8;
  if (name == "ASCII" || name == "USASCII" || name == "ANSIX3.41968" || name == "646") {
    return SysopCharset::Ascii;
  }
  return SysopCharset::Cp437;
}

void Renderer::AppendGlyph(std::string& out, uint8_t b) const {
  switch (charset_) {
    case SysopCharset::Utf8:
      AppendCp437AsUtf8(out, b);
      break;
    case SysopCharset::Cp437:
      out.push_back(static_cast<char>(Cp437ForRawTerminal(b)));
      break;
    case SysopCharset::Ascii:
      out.push_back(static_cast<char>(Cp437ForAsciiTerminal(b)));
      break;
  }
}

size_t Renderer::Index(int col, int row) const {
  return static_cast<size_t>((row - 1) * columns_ + (col - 1));
}

void Renderer::SetWindow(int columns, int rows) {
  if (columns == windowColumns_ && rows == windowRows_) return;
  windowColumns_ = columns;
  windowRows_ = rows;
  columns_ = DrawnSize(columns, Screen::Columns);
  rows_ = DrawnSize(rows, Screen::Lines);
  bool small = columns_ < Screen::Columns || rows_ < Screen::Lines;
  statusRows_ = std::min(rows_, 2);
  noteRows_ = small && rows_ >= 3 ? 1 : 0;
  topRows_ = rows_ - statusRows_ - noteRows_;
  Reset();
}

int Renderer::RowOfLine(int line) const {
  if (line > Screen::Lines - statusRows_) return rows_ - (Screen::Lines - line);
  if (line <= topRows_) return noteRows_ + line;
  return 0;
}

void Renderer::Compose(const VideoScreen& screen) {
  wanted_.assign(static_cast<size_t>(columns_ * rows_), Cell{});
  if (noteRows_ > 0) {
    std::string_view note = SmallTerminalNote;
    for (int col = 1; col <= columns_; ++col) {
      size_t at = static_cast<size_t>(col - 1);
      wanted_[Index(col, 1)] =
          Cell{static_cast<uint8_t>(at < note.size() ? note[at] : ' '), NoteAttr};
    }
  }
  for (int line = 1; line <= Screen::Lines; ++line) {
    int row = RowOfLine(line);
    if (row == 0) continue;
    for (int col = 1; col <= columns_; ++col) wanted_[Index(col, row)] = screen.At(col, line);
  }
}

void Renderer::PutCell(std::string& out, int col, int row, const Cell& cell) {
  out += Rendition(termAttr_, cell.Attr);
  termAttr_ = cell.Attr;
  AppendGlyph(out, cell.Char);
  shown_[Index(col, row)] = cell;
  termCol_ = col == columns_ ? 0 : col + 1;
  termRow_ = row;
}

void Renderer::Reach(std::string& out, int col, int row) {
  const Cell& target = wanted_[Index(col, row)];
  std::string move = Motion(termCol_, termRow_, col, row);
  if (termRow_ == row && termCol_ > 0 && termCol_ < col &&
      static_cast<size_t>(col - termCol_) < move.size()) {
    // The cells in between are unchanged: writing them again may be shorter than moving.
    std::string gap;
    int attr = termAttr_;
    for (int c = termCol_; c < col; ++c) {
      const Cell& cell = wanted_[Index(c, row)];
      gap += Rendition(attr, cell.Attr);
      attr = cell.Attr;
      AppendGlyph(gap, cell.Char);
    }
    if (gap.size() + Rendition(attr, target.Attr).size() <
        move.size() + Rendition(termAttr_, target.Attr).size()) {
      out += gap;
      termAttr_ = attr;
      termCol_ = col;
      return;
    }
  }
  out += move;
  termCol_ = col;
  termRow_ = row;
}

std::string Renderer::Render(VideoScreen& screen) {
  lastScreen_ = screen.Cells;
  lastCursorColumn_ = std::clamp(screen.CursorColumn, 1, Screen::Columns);
  lastCursorLine_ = std::clamp(screen.CursorLine, 1, Screen::Lines);
  Compose(screen);
  std::string out;
  if (!painted_) {
    out = "\x1b[0m\x1b[H\x1b[2J";
    shown_.assign(wanted_.size(), Cell{});
    termCol_ = 1;
    termRow_ = 1;
    termAttr_ = -1;
    for (int row = 1; row <= rows_; ++row) {
      for (int col = 1; col <= columns_; ++col) {
        out += Motion(termCol_, termRow_, col, row);
        PutCell(out, col, row, wanted_[Index(col, row)]);
      }
    }
    painted_ = true;
  } else {
    for (int row = 1; row <= rows_; ++row) {
      auto first = static_cast<std::ptrdiff_t>(Index(1, row));
      if (std::equal(wanted_.begin() + first, wanted_.begin() + first + columns_,
                     shown_.begin() + first)) {
        continue;
      }
      for (int col = 1; col <= columns_; ++col) {
        const Cell& cell = wanted_[Index(col, row)];
        if (cell == shown_[Index(col, row)]) continue;
        Reach(out, col, row);
        PutCell(out, col, row, cell);
      }
    }
  }
  // The cursor where the screen's is; on a line the terminal does not show, at the end of the
  // screen's top lines.
  int col = std::min(lastCursorColumn_, columns_);
  int row = RowOfLine(lastCursorLine_);
  if (row == 0) row = std::max(noteRows_ + topRows_, 1);
  out += Motion(termCol_, termRow_, col, row);
  termCol_ = col;
  termRow_ = row;
  if (screen.PendingBells > 0) {
    out.append(static_cast<size_t>(std::min(screen.PendingBells, Screen::BellLimit)), '\a');
    screen.PendingBells = 0;
  }
  return out;
}

void Renderer::Reset() {
  painted_ = false;
  termCol_ = 0;
  termRow_ = 0;
  termAttr_ = -1;
}

std::string Renderer::Leave() {
  if (!painted_) return "";
  // The last line the console wrote: the cursor's line when text stands before the cursor,
  // otherwise the line above it; never one of the status area's.
  int statusTop = Screen::Lines - 1;
  int last = lastCursorColumn_ > 1 ? lastCursorLine_ : lastCursorLine_ - 1;
  last = std::clamp(last, 0, statusTop - 1);
  std::string out = "\x1b[0m";
  termAttr_ = -1;
  int below;
  if (noteRows_ == 0 && statusRows_ == 2) {
    // The whole screen is in view: only the status area goes.
    for (int row = rows_ - 1; row <= rows_; ++row) {
      out += Motion(termCol_, termRow_, 1, row);
      out += "\x1b[K";
      termCol_ = 1;
      termRow_ = row;
    }
    below = last + 1;
  } else {
    // A small terminal is drawn again with the console's last lines, up to the last written,
    // at its top and nothing else.
    out += "\x1b[H\x1b[2J";
    termCol_ = 1;
    termRow_ = 1;
    int shown = std::min(last, rows_ - 1);
    for (int row = 1; row <= shown; ++row) {
      int line = last - shown + row;
      for (int col = 1; col <= columns_; ++col) {
        const Cell& cell = lastScreen_[static_cast<size_t>((line - 1) * Screen::Columns + col - 1)];
        out += Motion(termCol_, termRow_, col, row);
        out += Rendition(termAttr_, cell.Attr);
        termAttr_ = cell.Attr;
        AppendGlyph(out, cell.Char);
        termCol_ = col == columns_ ? 0 : col + 1;
        termRow_ = row;
      }
    }
    if (termAttr_ >= 0) out += "\x1b[0m";
    below = shown + 1;
  }
  out += Motion(termCol_, termRow_, 1, below);
  Reset();
  return out;
}

}  // namespace cordavel::platform
