// What the caller has been sent of a display file and the local console has still to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/video.h"
#include "platform/files.h"

namespace cordavel {

// The lines that went out as they stand in the file are kept as where they stand, and the
// console reads them again from the file when it catches up: the file's pages are in memory
// already, where a copy would take fresh pages of the door's own while the caller waits (16 page
// faults for a 64 KiB file). Everything else is kept as text.
class Backlog {
 public:
  Backlog() { pieces_.reserve(MaxPieces); }
  // Text that the file does not hold as it was sent (codes' values, other line ends).
  void AddText(std::string_view text);
  // SENT bytes that were the file's FILESIZE bytes at START, lines as they stand.
  void AddLines(uint64_t start, size_t fileSize, size_t sent) { Add(true, start, fileSize, sent); }
  // Bring the console up to the caller: show it all, reading FILE's lines again. AFTER (when
  // given) runs after every piece (the lines of one read buffer, or the text between them) and
  // may stop the showing there by answering true, the rest being kept; whether it did.
  bool Show(platform::ConsoleAbove* console, platform::DosFile& file,
            const std::function<bool()>& after = nullptr);
  // What the caller was sent, in all.
  size_t Size() const { return size_; }
  // Whether the console must catch up before more joins it.
  bool Full() const { return size_ >= SizeLimit || pieces_.size() >= MaxPieces; }

 private:
  // The text that the caller has been sent and the local console has still to show, at the
  // most: the caller gets a file of up to this size (or up to its first code, wait or question)
  // before the console catches up with it.
  static constexpr size_t SizeLimit = 131072;
  // Runs from the file are 1 KiB at least, so 128 KiB holds about 128 of them and the text
  // between them.
  static constexpr size_t MaxPieces = 256;
  struct Piece {
    bool InFile;
    uint64_t Start;  // in the file, or in the text
    size_t Size;     // of the file, or of the text
    size_t Sent;     // what the caller was sent of it
  };
  void Add(bool inFile, uint64_t start, size_t size, size_t sent);
  std::vector<Piece> pieces_;
  std::string text_;
  size_t size_ = 0;
};

}  // namespace cordavel
