// The way a display file's text goes out: gathered, sent to the caller in runs, and shown on the
// local console once the line has taken it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/video.h"
#include "platform/files.h"
#include "terminal/backlog.h"

namespace cordavel {

// What is pending (the text gathered to go to the caller in one run), the backlog (what the
// caller was sent and the console has still to show) and the console's catch-up, for one file
// being shown. However the showing ends (an ending thrown included), the console shows all that
// the caller was sent before anything else is written.
class DisplayOutput {
 public:
  explicit DisplayOutput(platform::DosFile& file);
  ~DisplayOutput();
  DisplayOutput(const DisplayOutput&) = delete;
  DisplayOutput& operator=(const DisplayOutput&) = delete;

  // Gather TEXT to go to the caller.
  void Add(std::string_view text) { pending_.Text += text; }
  // Gather the line of the file at START, taking TAKEN bytes there, whose characters are TEXT;
  // it goes out as it stands, with CR LF.
  void AddLine(uint64_t start, size_t taken, std::string_view text);
  // Whether the text gathered is a run to send already.
  bool PendingFull() const { return pending_.Text.size() >= PendingLimit; }
  // Send what is gathered; the console catches up when the backlog is full.
  void Send();
  // The text sent and the screen settled, before anything but the file's text reaches them.
  void Settle();
  // At the file's end: the rest sent, the caller offered a long file's last bytes while the
  // console catches up, and the screen settled.
  void Finish();

 private:
  // The text of a display file gathered before it goes to the caller and the screen in one run.
  static constexpr size_t PendingLimit = 4096;
  // The runs of the pending text that are lines of the file as they stand there, with where
  // they stand.
  struct FromFile {
    size_t At;        // where in the text
    size_t Size;      // how much of the text
    uint64_t Start;   // where in the file
    size_t FileSize;  // how much of the file (a lone LF is sent as CR LF)
  };
  struct Pending {
    std::string Text;
    std::vector<FromFile> Lines;
  };
  void SendPending();
  void CatchUp();

  platform::DosFile& file_;
  std::optional<platform::ConsoleAbove> scrolling_;
  platform::ConsoleAbove* console_ = nullptr;
  Pending pending_;
  Backlog& backlog_;
};

}  // namespace cordavel
