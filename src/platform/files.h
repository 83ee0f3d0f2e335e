// Files as the door sees them: DOS-style paths (either separator, any case), checked operations
// that end the program with a DOS run-time error number, and the text-file rules of dos_text.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "text/dos_text.h"

namespace cordavel::platform {

// The host path of an existing DOS-style PATH: looked up as written, then case-insensitively,
// component by component. On failure ERROR gets 2 (file not found) or 3 (path not found; also for
// a drive letter), or 5 when a directory on the way cannot be searched, and the result is empty.
[[nodiscard]] std::string ResolveExisting(std::string_view path, int* error);

// The host path to create DOS-style PATH at: an existing file's spelling when one matches,
// otherwise the name as written in an existing directory. ERROR as for ResolveExisting.
[[nodiscard]] std::string ResolveForCreate(std::string_view path, int* error);

// Whether the directory PATH may be written (files made and removed in it).
bool DirectoryWritable(std::string_view path);

// A directory search for PATH that finds any entry: files, directories, hidden ones.
[[nodiscard]] bool DirectoryEntryExists(std::string_view path);

// Whether PATH names a directory entry spelt exactly as written (either separator), without the
// case-insensitive search: one look-up, for a file the door itself names.
[[nodiscard]] bool EntryExistsAsWritten(std::string_view path);

// Whether PATH names a regular file itself (not a link, a FIFO, a device or a directory).
bool RegularFileExists(std::string_view path);

// The current directory (empty when it cannot be named), and a change to a DOS-style directory
// (false when it cannot be entered, a drive letter included; an empty PATH changes nothing).
[[nodiscard]] std::string CurrentDirectory();
[[nodiscard]] bool ChangeDirectory(std::string_view path);

// Go back to SAVED, a directory that CurrentDirectory named (the host's own path, taken as it
// is); a failure is a run-time error, as later files would land in the wrong directory.
void CheckedReturnToDirectory(const std::string& saved,
                              std::source_location where = std::source_location::current());

// Erase a file; a failure is a run-time error.
void CheckedErase(std::string_view path,
                  std::source_location where = std::source_location::current());

// Make the directory PATH when it is missing, readable by its owner only (mode 0700); a failure,
// or a file of that name that is no directory, is a run-time error.
void CheckedMakeDirectory(std::string_view path,
                          std::source_location where = std::source_location::current());

// Who may reach a file (through a link: the file it names): whether it is there, its owner's
// user id and whether that is the door's own user, its permission bits (07777 of its mode), and
// whether the door may write it (an owner's write bit, and a writable file system).
struct FileAccess {
  bool Exists = false;
  bool OwnedBySelf = false;
  uint32_t Owner = 0;
  // The owner by the host's name for it, where that is no user id (Windows: DOMAIN\user, or
  // the SID when it has no name); empty on POSIX, where Owner says.
  std::string OwnerName;
  uint32_t Mode = 0;
  bool Writable = false;
};

// The access of the file PATH; Exists is false when there is none (or it cannot be looked at).
[[nodiscard]] FileAccess AccessOf(std::string_view path);

// What keeps a file of ACCESS from being private to the door's user, in a sysop's words: another
// user's file, or permission bits for its group or others; empty when it is private (or missing).
[[nodiscard]] std::string PrivacyProblem(const FileAccess& access);

// An exclusive lock on a file, held from CheckedTryTake until Release or the object's end, when
// the file is removed: one copy of the door holds its node's this way for the whole call, and a
// copy that dies (killed, crashed) lets it go with its descriptors, leaving the file for the next
// holder. Never inherited by a program the door starts.
class ExclusiveLock {
 public:
  ExclusiveLock() = default;
  ~ExclusiveLock() { Release(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

  // Take the exclusive lock of the file PATH (made readable by its owner only when missing; a
  // link there is refused) without waiting: false when another holder has it. A file that cannot
  // be opened is a run-time error.
  [[nodiscard]] bool CheckedTryTake(std::string_view path,
                                    std::source_location where = std::source_location::current());
  // Remove the file and let the lock go (nothing when none is held).
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string host_;
};

// What a reader of a shared file was given: its first Length bytes, and a digest of them.
struct FileExtent {
  uint64_t Length = 0;
  uint64_t Digest = 0;
};

// Erase from the shared file PATH what a snapshot of it gave (SHOWN), under the file's lock: the
// file goes when nothing was appended since; otherwise it keeps, whole, only what was appended
// after SHOWN, or what followed the end-of-text mark that SHOWN ended at (the marks go). A link
// stays: the file it names is emptied, or replaced by what it keeps. A copy left beside the file
// by an erase cut short is removed. A file that no longer begins with what SHOWN gave (another
// copy of the door erased it meanwhile) is left as it is, and so is a missing one. A failure is
// a run-time error.
void CheckedEraseShown(std::string_view path, const FileExtent& shown,
                       std::source_location where = std::source_location::current());

// Append writes at the end. AppendExclusive is Append for a file that several copies of the door
// append to at once (the orders file, the log): the open waits for the file's exclusive lock and
// holds it until the file is closed, so every record goes in whole, and a file that was erased or
// replaced while the open waited is opened again at its path.
enum class OpenMode { Read, Create, Append, AppendExclusive };

// An open DOS file: a text file read through a 4096-byte buffer, or written with CR LF line ends.
// Closed by its destructor (which never throws); CheckedClose reports a failure.
class DosFile : public ByteSource {
 public:
  DosFile() = default;
  ~DosFile() override;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Open PATH; a failure is a run-time error. Create replaces the file; Append creates it when
  // missing and writes in place of an end-of-text mark (1Ah) in its last 128 bytes, so readers
  // see the new lines. CUSTOMER_DATA files are created readable by their owner only (mode 0600),
  // a replaced one too; an appended file keeps its mode. A CUSTOMER_DATA file opened with
  // AppendExclusive (shared, so perhaps made by someone else) that is not private to the door's
  // user is refused with error 5 before anything is written, its PrivacyProblem in the error.
  // Reading a file open for writing is error 104, writing one open for reading 105, either on a
  // file not open 103.
  void CheckedOpen(std::string_view path, OpenMode mode, bool customerData = false,
                   std::source_location where = std::source_location::current());
  // Open PATH for reading; false instead of an error when it cannot be opened.
  [[nodiscard]] bool TryOpenForReading(std::string_view path);
  // Open the shared file PATH for reading as it stands now: its length is taken under the file's
  // lock, so between two whole records, and reading stops there whatever is appended later (and
  // at an end-of-text mark, as the text reader does). A failure is a run-time error.
  void CheckedOpenSnapshot(std::string_view path,
                           std::source_location where = std::source_location::current());
  // The file and length that a snapshot gives a reader: up to the first end-of-text mark.
  const FileExtent& Extent() const { return extent_; }
  // The extent of the first LENGTH bytes of a snapshot (all that it gives, at most); a read
  // failure is error 100.
  [[nodiscard]] FileExtent CheckedExtentOf(
      uint64_t length, std::source_location where = std::source_location::current());
  // The last COUNT bytes (all of a shorter file) of a file open with AppendExclusive, read under
  // its lock; error 5 when the file cannot be read, 100 for a read failure.
  [[nodiscard]] std::string CheckedReadTail(
      size_t count, std::source_location where = std::source_location::current());
  // Read the process's standard input as a text file (the configuration without a file name).
  void CheckedOpenStandardInput(std::source_location where = std::source_location::current());
  bool IsOpen() const { return fd_ >= 0; }

  // Whether a lone LF ends a line, as it does by default (files from Linux editors and BBS
  // packages); off, only CR ends a line, so the door's own CR LF files copy byte for byte.
  void SetLoneLfEndsLine(bool on) { loneLf_ = on; }

  // Take the text as UTF-8 when it is: well-formed UTF-8 (up to its end or 1Ah) that holds at
  // least one multi-byte sequence. The lines the text reader gives are then converted to CP437
  // (a character without a CP437 form becomes "?", noted in Unconvertible); any other text reads
  // byte for byte, as it is stored. The decision is made at the first byte above 127 that the
  // reader reaches (all before it reads the same either way); a file that cannot be read again
  // (a pipe) is decided by what has been read into its buffer.
  void TakeUtf8Text() { utf8Text_ = true; }
  // Whether the text was found to be UTF-8 (so far: false until the first byte above 127).
  bool ReadAsUtf8() const { return charset_ == Charset::Utf8; }
  // A character of a UTF-8 text that CP437 has no form for, on the line it stands on.
  struct Unconverted {
    int Line;
    char32_t Char;
  };
  // The first of them (up to 100), in the order read.
  const std::vector<Unconverted>& Unconvertible() const { return unconvertible_; }
  // Whether TEXT, bytes of the file from the reader's position on (a part of Buffered), reads as
  // it is stored; false when the text is UTF-8 and TEXT holds a byte above 127.
  [[nodiscard]] bool ReadsAsStored(std::string_view text);
  // The text reader without the conversion: the line's bytes as they are stored (a path).
  [[nodiscard]] std::string CheckedReadStoredLine(
      size_t max = 255, std::source_location where = std::source_location::current());

  // The text reader and the numeric reader of dos_text.h; a read failure is error 100, a bad
  // number error 106, the end of the file gives an empty line or 0.
  [[nodiscard]] std::string CheckedReadLine(
      size_t max = 255, std::source_location where = std::source_location::current());
  // The text reader into LINE, whose room is kept from one line to the next.
  void CheckedReadLine(std::string& line, size_t max,
                       std::source_location where = std::source_location::current());
  [[nodiscard]] double CheckedReadNumber(
      std::source_location where = std::source_location::current());
  // The file as the door named it, and the line the last number read started on (for an error
  // of the reader's own about that number).
  const std::string& Name() const { return name_; }
  int NumberLine() const { return numberLine_; }
  // The line the reader stands on, from 1.
  int Line() const { return line_; }

  // The end of the text (physical end or 1Ah); a read failure is error 100.
  [[nodiscard]] bool AtEnd(std::source_location where = std::source_location::current());

  // Read up to SIZE raw bytes (record files); the count read, 0 at the end.
  [[nodiscard]] size_t CheckedReadBytes(
      void* buffer, size_t size, std::source_location where = std::source_location::current());

  // Write TEXT and CR LF; write raw BYTES. The bytes are gathered and written 4096 at a time, so a
  // failure (error 101, or 150 read-only) may only show at a later write or at CheckedClose.
  void CheckedWriteLine(std::string_view text,
                        std::source_location where = std::source_location::current());
  void CheckedWrite(std::string_view bytes,
                    std::source_location where = std::source_location::current());

  // Write what is gathered, make it reach the disk and close; a failure is error 101 (or 150).
  void CheckedClose(std::source_location where = std::source_location::current());

  // ByteSource over the read buffer.
  int Peek() override;
  void Skip() override;
  std::string_view Buffered() override {
    return start_ < end_ ? std::string_view(buffer_ + start_, end_ - start_) : std::string_view();
  }
  void Take(size_t count) override {
    count = std::min(count, end_ - start_);
    // A run taken after a lone CR leaves it behind: an LF after the run ends a line of its own.
    if (count > 0) afterCr_ = buffer_[start_ + count - 1] == '\r';
    start_ += count;
  }
  // Where in the file the next byte read stands (for a file opened for reading by its path).
  uint64_t Position() const { return readSoFar_ - end_ + start_; }
  // Read up to SIZE bytes at OFFSET of a file open for reading, leaving the reader where it is;
  // the count read, short or 0 at the end or on a failure (which is no run-time error: this is
  // for reading again what was read before).
  [[nodiscard]] size_t ReadAgainAt(uint64_t offset, char* buffer, size_t size);
  // Take COUNT bytes that Buffered has shown and that are one whole line with its line end (CR LF,
  // or a lone LF where that ends a line), as the text reader would have taken it.
  void TakeLine(size_t count) {
    Take(count);
    ++line_;
    afterCr_ = false;
  }

 private:
  static constexpr size_t BufferSize = 4096;
  void Adopt(int fd, OpenMode mode, std::string path, bool regular);
  bool Fill();
  void CheckReadable(std::source_location where);
  void CheckWritable(std::source_location where);
  void RaiseReadError(std::source_location where);
  // End with error NUMBER on this file (at the reader's line when READING).
  [[noreturn]] void Raise(int number, std::source_location where, bool reading = false);
  void FlushWrites(std::source_location where);
  void CloseQuietly();
  int fd_ = -1;
  OpenMode mode_ = OpenMode::Read;
  bool regular_ = false;
  bool readable_ = false;  // a file open for writing that its tail can be read from
  FileExtent extent_;
  uint64_t unread_ = UINT64_MAX;  // what a snapshot still lets be read
  bool loneLf_ = true;
  // Whether the text may be UTF-8, and what it was found to be.
  enum class Charset { Undecided, Stored, Utf8 };
  // Decide the charset; TAKEN is the line just read, for a file that cannot be read again.
  void DecideCharset(std::string_view taken);
  // Whether the file is regular and was read from its start to where the reader's buffer ends,
  // so that it can be read again whole.
  [[nodiscard]] bool ReadFromItsStart() const;
  bool utf8Text_ = false;
  Charset charset_ = Charset::Undecided;
  std::vector<Unconverted> unconvertible_;
  std::string raw_;  // a line as stored, before its conversion
  int readErrno_ = 0;
  std::string path_;
  std::string name_;  // the file as the door named it, for the console's note of an error
  int line_ = 1;      // the line the reader stands on
  int numberLine_ = 0;
  bool afterCr_ = false;
  char buffer_[BufferSize];
  size_t start_ = 0;
  size_t end_ = 0;
  uint64_t readSoFar_ = 0;  // bytes read into the buffer since the file was opened
  bool eof_ = false;
  std::string pending_;
};

}  // namespace cordavel::platform
