// Hostile console bytes: the first byte picks a piece size, the rest go to the console in pieces
// of that size with a frame rendered after each piece. The screen must stay sound, pieces must
// give the screen of one write, and no cell may send a control byte to a raw terminal.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/renderer.h"
#include "console/video.h"

namespace {

using cordavel::platform::Renderer;
using cordavel::platform::VideoScreen;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The cursor, the saved cursor, the parameters and the bells are within their bounds.
void CheckSound(const VideoScreen& s) {
  Require(s.CursorColumn >= 1 && s.CursorColumn <= VideoScreen::Columns);
  Require(s.CursorLine >= 1 && s.CursorLine <= VideoScreen::Lines);
  Require(s.Escape.SavedColumn >= 1 && s.Escape.SavedColumn <= VideoScreen::Columns);
  Require(s.Escape.SavedLine >= 1 && s.Escape.SavedLine <= VideoScreen::Lines);
  Require(s.Escape.Params.size() <= VideoScreen::ParamLimit);
  Require(s.PendingBells >= 0 && s.PendingBells <= VideoScreen::BellLimit);
}

// Raw-terminal output holds no control byte but those the renderer sends on purpose.
void CheckRawOutput(std::string_view out) {
  for (char c : out) {
    auto b = static_cast<uint8_t>(c);
    Require(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n' || b == '\b' || b == '\a');
    Require(b != 0x7F);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = 1 + data[0] % 23;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  VideoScreen whole;
  whole.ConsoleWrite(bytes);
  CheckSound(whole);

  VideoScreen pieces;
  Renderer utf8(true);
  Renderer raw(false);
  long bellsRung = 0;
  // At most about 64 frames an input, so that long inputs in small pieces stay quick.
  size_t count = (bytes.size() + piece - 1) / piece;
  size_t framesEvery = count / 64 + 1;
  bool rawTurn = true;
  size_t n = 0;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    pieces.ConsoleWrite(bytes.substr(at, piece));
    CheckSound(pieces);
    if (++n % framesEvery != 0 && at + piece < bytes.size()) continue;
    rawTurn = !rawTurn;
    // The two terminals take turns, so each sees frames that differ by several pieces.
    std::string out = rawTurn ? raw.Render(pieces) : utf8.Render(pieces);
    if (rawTurn) CheckRawOutput(out);
    for (char c : out) bellsRung += c == '\a';
    Require(pieces.PendingBells == 0);
  }

  Require(pieces.Cells == whole.Cells);
  Require(pieces.CursorColumn == whole.CursorColumn && pieces.CursorLine == whole.CursorLine);
  Require(pieces.TextAttr == whole.TextAttr);
  Require(pieces.Escape.State == whole.Escape.State);
  if (whole.PendingBells < VideoScreen::BellLimit) Require(bellsRung == whole.PendingBells);
  return 0;
}
