// Files as the door sees them: DOS-style paths (either separator, any case), checked operations
// that end the program with a DOS run-time error number, and the text-file rules of dos_text.h.
#pragma once

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/dos_text.h"

namespace cordavel::platform {

// The host path of an existing DOS-style PATH: looked up as written, then case-insensitively,
// component by component. On failure ERROR gets 2 (file not found) or 3 (path not found; also for
// a drive letter) and the result is empty.
std::string ResolveExisting(std::string_view path, int* error);

// The host path to create DOS-style PATH at: an existing file's spelling when one matches,
// otherwise the name as written in an existing directory. ERROR as for ResolveExisting.
std::string ResolveForCreate(std::string_view path, int* error);

// A directory search for PATH that finds any entry: files, directories, hidden ones.
bool DirectoryEntryExists(std::string_view path);

// The current directory, and a change to a DOS-style directory (false when it cannot be entered,
// a drive letter included).
std::string CurrentDirectory();
bool ChangeDirectory(std::string_view path);

// Erase a file; a failure is a run-time error.
void CheckedErase(std::string_view path, std::source_location where = std::source_location::current());

enum class OpenMode { Read, Create, Append };

// An open DOS file: a text file read through a 4096-byte buffer, or written with CR LF line ends.
// Closed by its destructor (which never throws); CheckedClose reports a failure.
class DosFile : public ByteSource {
 public:
  DosFile() = default;
  ~DosFile() override;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Open PATH; a failure is a run-time error. CUSTOMER_DATA files are created readable by their
  // owner only (mode 0600).
  void CheckedOpen(std::string_view path, OpenMode mode, bool customerData = false,
                   std::source_location where = std::source_location::current());
  // Open PATH for reading; false instead of an error when it cannot be opened.
  bool TryOpenForReading(std::string_view path);
  bool IsOpen() const { return fd_ >= 0; }

  // Take a lone LF as a line end too (drop files written by Linux BBS packages).
  void SetLoneLfEndsLine(bool on) { loneLf_ = on; }

  // The text reader and the numeric reader of dos_text.h; a read failure is error 100, a bad
  // number error 106, the end of the file gives an empty line or 0.
  std::string CheckedReadLine(size_t max = 255,
                              std::source_location where = std::source_location::current());
  double CheckedReadNumber(std::source_location where = std::source_location::current());
  // The end of the text (physical end or 1Ah).
  bool AtEnd();

  // Read up to SIZE raw bytes (record files); the count read, 0 at the end.
  size_t CheckedReadBytes(void* buffer, size_t size,
                          std::source_location where = std::source_location::current());

  // Write TEXT and CR LF; write raw BYTES. A failure is error 101 (or 150 read-only).
  void CheckedWriteLine(std::string_view text,
                        std::source_location where = std::source_location::current());
  void CheckedWrite(std::string_view bytes,
                    std::source_location where = std::source_location::current());

  void CheckedClose(std::source_location where = std::source_location::current());

  // ByteSource over the read buffer.
  int Peek() override;
  void Skip() override;

 private:
  void Fill(std::source_location where);
  void FlushWrites(std::source_location where);
  int fd_ = -1;
  bool loneLf_ = false;
  bool readError_ = false;
  std::string path_;
  char buffer_[4096];
  size_t start_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  std::string pending_;
};

}  // namespace cordavel::platform
