#include "terminal/display_output.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "console/video.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "terminal/backlog.h"
#include "terminal/display_codes.h"
#include "terminal/terminal_state.h"
#include "terminal/transmit.h"

namespace cordavel {

namespace {

// The backlog of every file shown: it keeps its room from file to file.
Backlog& LastingBacklog() {
  static Backlog backlog;
  return backlog;
}

}  // namespace

DisplayOutput::DisplayOutput(platform::DosFile& file) : file_(file), backlog_(LastingBacklog()) {
  if (platform::Sys().Video) scrolling_.emplace(*platform::Sys().Video, 23);
  console_ = scrolling_ ? &*scrolling_ : nullptr;
  // What one code adds past the limit fits too.
  pending_.Text.reserve(PendingLimit + CodeTextLimit);
}

DisplayOutput::~DisplayOutput() {
  CatchUp();
}

void DisplayOutput::AddLine(uint64_t start, size_t taken, std::string_view text) {
  size_t sent = text.size() + 2;
  std::vector<FromFile>& lines = pending_.Lines;
  if (!lines.empty() && lines.back().At + lines.back().Size == pending_.Text.size() &&
      lines.back().Start + lines.back().FileSize == start) {
    lines.back().Size += sent;
    lines.back().FileSize += taken;
  } else {
    lines.push_back({pending_.Text.size(), sent, start, taken});
  }
  pending_.Text += text;
  pending_.Text += "\r\n";
}

void DisplayOutput::Send() {
  SendPending();
  pending_.Text.clear();
  pending_.Lines.clear();
  if (backlog_.Full()) CatchUp();
}

void DisplayOutput::Settle() {
  Send();
  CatchUp();
  if (console_) console_->Settle();
}

// The caller gets a long file's last bytes before the console catches up with them (a short
// one's go with the next flush point, as every screen's do). What a caller has not taken yet is
// offered again after every piece that the console catches up with, so the caller's line does
// not stand idle while the console draws.
void DisplayOutput::Finish() {
  Send();
  platform::Line* callerLine = platform::Sys().CallerLine;
  if (backlog_.Size() > PendingLimit && !TerminalState.LocalMode && callerLine) {
    callerLine->Flush();
    if (callerLine->OutputWaitDescriptor() >= 0) {
      backlog_.Show(console_, file_, [callerLine] {
        if (callerLine->OutputWaitDescriptor() >= 0) callerLine->Flush();
        return false;
      });
    }
  }
  Settle();
}

// Send the pending text to the caller. The console shows each character once the line has taken
// it: before the door waits for the line (when hot keys may run) it is brought up to what was
// taken and settled; what the line took without a wait joins the backlog, what the console has
// still to show.
void DisplayOutput::SendPending() {
  std::string_view out = pending_.Text;
  size_t shown = 0;
  platform::Line* line = platform::Sys().CallerLine;
  // A caller who takes the text more slowly than the line sends it (a pseudo-terminal) is offered
  // the rest after every piece that the console catches up with; once the line has room again
  // there is no wait, and the console stays where it got to.
  std::function<bool()> offerRest;
  if (line && !line->PacedByLineSpeed()) {
    offerRest = [line] {
      line->Flush();
      return line->RoomInOutput();
    };
  }
  auto showUpTo = [&](size_t upTo) {
    backlog_.AddText(out.substr(shown, upTo - shown));
    shown = upTo;
    if (!backlog_.Show(console_, file_, offerRest) && console_) console_->Settle();
  };
  if (!TerminalState.LocalMode) SendBytes(out, showUpTo);
  if (shown != 0) {
    backlog_.AddText(out.substr(shown));
    return;
  }
  // A run of lines shorter than this is kept as text with what surrounds it, so that a file
  // whose plain lines alternate with coded ones does not fill the backlog with pieces.
  constexpr size_t ShortRun = 1024;
  size_t at = 0;
  for (const FromFile& lines : pending_.Lines) {
    if (lines.Size < ShortRun) continue;
    backlog_.AddText(out.substr(at, lines.At - at));
    backlog_.AddLines(lines.Start, lines.FileSize, lines.Size);
    at = lines.At + lines.Size;
  }
  backlog_.AddText(out.substr(at));
}

// Bring the console up to all that the caller was sent.
void DisplayOutput::CatchUp() {
  backlog_.Show(console_, file_);
}

}  // namespace cordavel
