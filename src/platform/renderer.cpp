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

// The index of COL, LINE in a frame.
int Index(int col, int line) {
  return (line - 1) * Screen::Columns + (col - 1);
}

}  // namespace

void Renderer::AppendGlyph(std::string& out, uint8_t b) const {
  if (utf8_) {
    AppendCp437AsUtf8(out, b);
  } else {
    out.push_back(static_cast<char>(Cp437ForRawTerminal(b)));
  }
}

void Renderer::PutCell(std::string& out, int col, int line, const Cell& cell) {
  out += Rendition(termAttr_, cell.Attr);
  termAttr_ = cell.Attr;
  AppendGlyph(out, cell.Char);
  shown_[Index(col, line)] = cell;
  termCol_ = col == Screen::Columns ? 0 : col + 1;
  termLine_ = line;
}

void Renderer::Reach(std::string& out, const VideoScreen& screen, int col, int line) {
  const Cell& target = screen.At(col, line);
  std::string move = Motion(termCol_, termLine_, col, line);
  if (termLine_ == line && termCol_ > 0 && termCol_ < col &&
      static_cast<size_t>(col - termCol_) < move.size()) {
    // The cells in between are unchanged: writing them again may be shorter than moving.
    std::string gap;
    int attr = termAttr_;
    for (int c = termCol_; c < col; ++c) {
      const Cell& cell = screen.At(c, line);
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
  termLine_ = line;
}

std::string Renderer::Render(VideoScreen& screen) {
  std::string out;
  if (!painted_) {
    out = "\x1b[0m\x1b[H\x1b[2J";
    termCol_ = 1;
    termLine_ = 1;
    termAttr_ = -1;
    for (int line = 1; line <= Screen::Lines; ++line) {
      for (int col = 1; col <= Screen::Columns; ++col) {
        out += Motion(termCol_, termLine_, col, line);
        PutCell(out, col, line, screen.At(col, line));
      }
    }
    painted_ = true;
  } else {
    for (int line = 1; line <= Screen::Lines; ++line) {
      auto row = screen.Cells.begin() + Index(1, line);
      if (std::equal(row, row + Screen::Columns, shown_.begin() + Index(1, line))) continue;
      for (int col = 1; col <= Screen::Columns; ++col) {
        const Cell& cell = screen.At(col, line);
        if (cell == shown_[Index(col, line)]) continue;
        Reach(out, screen, col, line);
        PutCell(out, col, line, cell);
      }
    }
  }
  int col = std::clamp(screen.CursorColumn, 1, Screen::Columns);
  int line = std::clamp(screen.CursorLine, 1, Screen::Lines);
  out += Motion(termCol_, termLine_, col, line);
  termCol_ = col;
  termLine_ = line;
  if (screen.PendingBells > 0) {
    out.append(static_cast<size_t>(std::min(screen.PendingBells, Screen::BellLimit)), '\a');
    screen.PendingBells = 0;
  }
  return out;
}

void Renderer::Reset() {
  painted_ = false;
  termCol_ = 0;
  termLine_ = 0;
  termAttr_ = -1;
}

std::string Renderer::Leave() {
  if (!painted_) return "";
  std::string out = "\x1b[0m";
  out += Motion(termCol_, termLine_, 1, Screen::Lines);
  out += "\r\n";
  Reset();
  return out;
}

}  // namespace cordavel::platform
