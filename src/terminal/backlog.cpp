#include "terminal/backlog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/video.h"
#include "platform/files.h"
#include "terminal/output.h"
#include "terminal/terminal_state.h"

namespace cordavel {

namespace {

// Write TEXT to the local console, keeping the console above the status area when it is on: the
// lines above it scroll in CONSOLE, which is settled before the screen is written any other way.
void ShowOnConsole(platform::ConsoleAbove* console, std::string_view text) {
  if (!TerminalState.StatusLineOn || !console) {
    if (console) console->Settle();
    ConsoleWrite(text);
    return;
  }
  console->Write(text);
}

// Show on the console SIZE bytes of FILE at START again: lines that went out as they stand,
// a lone LF as CR LF. What can no longer be read is missed on the screen alone.
void ShowLinesAgain(platform::ConsoleAbove* console, platform::DosFile& file, uint64_t start,
                    size_t size) {
  char chunk[4096];
  bool afterCr = false;
  while (size > 0) {
    size_t got = file.ReadAgainAt(start, chunk, std::min(size, sizeof chunk));
    if (got == 0) return;
    std::string_view text(chunk, got);
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      if (at > 0 ? text[at - 1] == '\r' : afterCr) continue;
      ShowOnConsole(console, text.substr(from, at - from));
      ShowOnConsole(console, "\r\n");
      from = at + 1;
    }
    ShowOnConsole(console, text.substr(from));
    afterCr = text.back() == '\r';
    start += got;
    size -= got;
  }
}

}  // namespace

void Backlog::AddText(std::string_view text) {
  if (text.empty()) return;
  text_ += text;
  Add(false, 0, text.size(), text.size());
}

// A piece joins the last one when both are text, or lines of the file that follow on.
void Backlog::Add(bool inFile, uint64_t start, size_t size, size_t sent) {
  bool joins = !pieces_.empty() && pieces_.back().InFile == inFile &&
               (!inFile || pieces_.back().Start + pieces_.back().Size == start);
  if (joins) {
    pieces_.back().Size += size;
    pieces_.back().Sent += sent;
  } else {
    pieces_.push_back({inFile, inFile ? start : text_.size() - size, size, sent});
  }
  size_ += sent;
}

bool Backlog::Show(platform::ConsoleAbove* console, platform::DosFile& file,
                   const std::function<bool()>& after) {
  for (size_t done = 0; done < pieces_.size();) {
    const Piece& piece = pieces_[done];
    if (piece.InFile) {
      ShowLinesAgain(console, file, piece.Start, piece.Size);
    } else {
      // A piece of the text starts within text_, so its start fits a size_t on every host.
      ShowOnConsole(console,
                    std::string_view(text_).substr(static_cast<size_t>(piece.Start), piece.Size));
    }
    size_ -= piece.Sent;
    ++done;
    if (done < pieces_.size() && after && after()) {
      pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(done));
      return true;
    }
  }
  pieces_.clear();
  text_.clear();
  size_ = 0;
  return false;
}

}  // namespace cordavel
