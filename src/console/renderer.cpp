#include "console/renderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "console/ansi_color.h"
#include "text/cp437.h"

namespace cordavel::platform {

namespace {

using Screen = VideoScreen;

// The decimal digits of N (0 or more).
size_t Digits(int n) {
  size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// Append N in decimal.
void AppendNumber(std::string& out, int n) {
  char digits[12];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out.push_back(digits[--count]);
}

// The length of ESC [ N FINAL, with N left out when it is 1 (the default of every move).
size_t CsiSize(int n) {
  return n == 1 ? 3 : 3 + Digits(n);
}

// Append ESC [ N FINAL, with N left out when it is 1.
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(final);
}

// The length of CUP to COL, LINE in its shortest form.
size_t CursorPositionSize(int col, int line) {
  size_t size = 3;
  if (line != 1 || col != 1) size += Digits(line);
  if (col != 1) size += 1 + Digits(col);
  return size;
}

// Append CUP to COL, LINE in its shortest form.
void AppendCursorPosition(std::string& out, int col, int line) {
  out += "\x1b[";
  if (line != 1 || col != 1) AppendNumber(out, line);
  if (col != 1) {
    out.push_back(';');
    AppendNumber(out, col);
  }
  out.push_back('H');
}

// The shortest bytes that take the terminal's cursor from FROMCOL, FROMLINE to COL, LINE (a 0
// means not known). The candidates are measured first and only the shortest is built; of equal
// lengths the first below wins.
std::string Motion(int fromCol, int fromLine, int col, int line) {
  std::string text;
  if (fromCol == col && fromLine == line) return text;
  enum class Way { Position, FromStart, Relative } way = Way::Position;
  size_t best = CursorPositionSize(col, line);
  int down = line - fromLine;
  // From column 1: a carriage return is sound even where the column is not known. Line feeds
  // follow it only, so a terminal that adds a carriage return to each does no harm.
  bool feeds = down > 0 && down <= 3;
  size_t vertical = down == 0 ? 0 : CsiSize(down > 0 ? down : -down);
  int right = col - fromCol;
  if (fromLine > 0) {
    size_t fromStart = 1 + (feeds ? static_cast<size_t>(down) : vertical);
    if (col > 1) fromStart += CsiSize(col - 1);
    if (fromStart < best) {
      best = fromStart;
      way = Way::FromStart;
    }
    if (fromCol > 0) {
      size_t across = right > 0     ? CsiSize(right)
                      : right == 0  ? 0
                      : right == -1 ? 1
                                    : CsiSize(-right);
      if (vertical + across < best) way = Way::Relative;
    }
  }
  auto appendVertical = [&text, down] {
    if (down > 0) AppendCsi(text, down, 'B');
    if (down < 0) AppendCsi(text, -down, 'A');
  };
  switch (way) {
    case Way::Position:
      AppendCursorPosition(text, col, line);
      break;
    case Way::FromStart:
      text.push_back('\r');
      if (feeds) {
        text.append(static_cast<size_t>(down), '\n');
      } else {
        appendVertical();
      }
      if (col > 1) AppendCsi(text, col - 1, 'C');
      break;
    case Way::Relative:
      appendVertical();
      if (right > 0) AppendCsi(text, right, 'C');
      if (right == -1) text.push_back('\b');
      if (right < -1) AppendCsi(text, -right, 'D');
      break;
  }
  return text;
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

// Rows of cells are compared as bytes: a cell is its character and attribute, nothing between.
static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);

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

Renderer::Renderer(SysopCharset charset) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes.clear();
    auto cp437 = static_cast<uint8_t>(b);
    switch (charset) {
      case SysopCharset::Utf8:
        AppendCp437AsUtf8(bytes, cp437);
        break;
      case SysopCharset::Cp437:
        bytes.push_back(static_cast<char>(Cp437ForRawTerminal(cp437)));
        break;
      case SysopCharset::Ascii:
        bytes.push_back(static_cast<char>(Cp437ForAsciiTerminal(cp437)));
        break;
    }
    Glyph& glyph = glyphs_[cp437];
    glyph.Size = static_cast<uint8_t>(std::min(bytes.size(), sizeof glyph.Bytes));
    std::copy_n(bytes.begin(), glyph.Size, glyph.Bytes);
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
  statusRows_ = rows_ >= Screen::Lines ? 2 : rows_ >= 2 ? 1 : 0;
  topRows_ = std::min(rows_ - statusRows_, Screen::Lines - 2);
  firstLine_ = 0;
  Reset();
}

int Renderer::RowOfLine(int line) const {
  if (line > Screen::Lines - 2) return statusRows_ == 2 ? line : 0;
  int row = line - firstLine_;
  return row >= 1 && row <= topRows_ ? row : 0;
}

void Renderer::FoldStatus(const VideoScreen& screen, int row) {
  auto blank = [&screen](int col, int line) {
    return col > Screen::Columns || screen.At(col, line).Char == ' ' ||
           screen.At(col, line).Char == 0;
  };
  uint8_t fill = screen.At(Screen::Columns, Screen::Lines).Attr;
  for (int col = 1; col <= columns_; ++col) wanted_[Index(col, row)] = Cell{' ', fill};
  int at = 1;  // the next free column of the row
  for (int line = Screen::Lines - 1; line <= Screen::Lines; ++line) {
    for (int col = 1; col <= Screen::Columns;) {
      if (blank(col, line)) {
        ++col;
        continue;
      }
      int last = col;
      while (!blank(last + 1, line) || !blank(last + 2, line)) ++last;
      int from = at == 1 ? 1 : at + 2;
      int length = last - col + 1;
      if (from + length - 1 > columns_) {
        if (at != 1) return;
        length = columns_;
      }
      if (from > 1) {
        uint8_t gap = screen.At(std::min(last + 1, Screen::Columns), line).Attr;
        for (int c = at; c < from; ++c) wanted_[Index(c, row)] = Cell{' ', gap};
      }
      for (int i = 0; i < length; ++i) wanted_[Index(from + i, row)] = screen.At(col + i, line);
      at = from + length;
      col = last + 1;
    }
  }
}

void Renderer::Compose(const VideoScreen& screen) {
  wanted_.assign(static_cast<size_t>(columns_ * rows_), Cell{});
  for (int line = 1; line <= Screen::Lines; ++line) {
    int row = RowOfLine(line);
    if (row == 0) continue;
    for (int col = 1; col <= columns_; ++col) wanted_[Index(col, row)] = screen.At(col, line);
  }
  if (statusRows_ == 1) FoldStatus(screen, rows_);
}

void Renderer::PutCells(std::string& out, int from, int to, int row) {
  const Cell* cells = frame_ + Index(from, row);
  auto count = static_cast<size_t>(to - from + 1);
  int attr = termAttr_;
  for (size_t i = 0; i < count;) {
    if (cells[i].Attr != attr) {
      out += Rendition(attr, cells[i].Attr);
      attr = cells[i].Attr;
    }
    // The glyphs of the cells in this attribute, written in place: room for the longest first.
    size_t end = i;
    while (end < count && cells[end].Attr == attr) ++end;
    size_t at = out.size();
    out.resize(at + (end - i) * sizeof(Glyph::Bytes));
    char* next = out.data() + at;
    for (; i < end; ++i) {
      const Glyph& glyph = glyphs_[cells[i].Char];
      std::memcpy(next, glyph.Bytes, sizeof glyph.Bytes);
      next += glyph.Size;
    }
    out.resize(static_cast<size_t>(next - out.data()));
  }
  termAttr_ = attr;
  std::copy_n(cells, count, shown_.begin() + static_cast<std::ptrdiff_t>(Index(from, row)));
  termCol_ = to == columns_ ? 0 : to + 1;
  termRow_ = row;
}

void Renderer::Reach(std::string& out, int col, int row) {
  const Cell& target = frame_[Index(col, row)];
  std::string move = Motion(termCol_, termRow_, col, row);
  if (termRow_ == row && termCol_ > 0 && termCol_ < col &&
      static_cast<size_t>(col - termCol_) < move.size()) {
    // The cells in between are unchanged: writing them again may be shorter than moving.
    std::string gap;
    int attr = termAttr_;
    for (int c = termCol_; c < col; ++c) {
      const Cell& cell = frame_[Index(c, row)];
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
  // Fewer rows than the screen's top lines: the rows shown end at the cursor's line when it
  // stands below them.
  firstLine_ = std::max(0, std::min(lastCursorLine_, Screen::Lines - 2) - topRows_);
  if (columns_ == Screen::Columns && rows_ == Screen::Lines) {
    frame_ = screen.Cells.data();
  } else {
    Compose(screen);
    frame_ = wanted_.data();
  }
  std::string out;
  if (!painted_) {
    out = "\x1b[0m\x1b[H\x1b[2J";
    shown_.assign(static_cast<size_t>(columns_ * rows_), Cell{});
    termCol_ = 1;
    termRow_ = 1;
    termAttr_ = -1;
    for (int row = 1; row <= rows_; ++row) {
      out += Motion(termCol_, termRow_, 1, row);
      PutCells(out, 1, columns_, row);
    }
    painted_ = true;
  } else {
    // Each run of changed cells: the cursor brought to its start, then the cells.
    for (int row = 1; row <= rows_; ++row) {
      const Cell* wanted = frame_ + Index(1, row);
      const Cell* shown = shown_.data() + Index(1, row);
      if (std::memcmp(wanted, shown, sizeof(Cell) * static_cast<size_t>(columns_)) == 0) continue;
      for (int col = 1; col <= columns_; ++col) {
        if (wanted[col - 1] == shown[col - 1]) continue;
        int last = col;
        while (last < columns_ && !(wanted[last] == shown[last])) ++last;
        Reach(out, col, row);
        PutCells(out, col, last, row);
        col = last;
      }
    }
  }
  // The cursor where the screen's is; on a line the terminal does not show, at the end of the
  // screen's top lines.
  int col = std::min(lastCursorColumn_, columns_);
  int row = RowOfLine(lastCursorLine_);
  if (row == 0) row = std::max(topRows_, 1);
  out += Motion(termCol_, termRow_, col, row);
  termCol_ = col;
  termRow_ = row;
  if (screen.PendingBells > 0) {
    out.append(static_cast<size_t>(std::min(screen.PendingBells, Screen::BellLimit)), '\a');
    screen.PendingBells = 0;
  }
  frame_ = nullptr;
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
  if (firstLine_ == 0 && last <= topRows_ && last < rows_) {
    // The lines up to the last written stand where they are: only the status area goes.
    for (int row = topRows_ + 1; row <= rows_; ++row) {
      out += Motion(termCol_, termRow_, 1, row);
      out += "\x1b[K";
      termCol_ = 1;
      termRow_ = row;
    }
    below = last + 1;
  } else {
    // A terminal too small for them is drawn again with the console's last lines, up to the
    // last written, at its top and nothing else.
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
