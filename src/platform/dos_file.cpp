// The DOS file's text reader and its gathered writes, the same on every host; the host's layer
// opens, fills, writes out and closes it (files_posix.cpp, files_win32.cpp).
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "text/cp437.h"

namespace cordavel::platform {

void DosFile::Adopt(int fd, OpenMode mode, std::string path, bool regular) {
  fd_ = fd;
  mode_ = mode;
  regular_ = regular;
  readable_ = mode == OpenMode::Read;
  extent_ = FileExtent{};
  unread_ = UINT64_MAX;
  readErrno_ = 0;
  name_ = path;
  path_ = std::move(path);
  line_ = 1;
  afterCr_ = false;
  utf8Text_ = false;
  charset_ = Charset::Undecided;
  unconvertible_.clear();
  start_ = end_ = 0;
  readSoFar_ = 0;
  eof_ = false;
  pending_.clear();
}

int DosFile::Peek() {
  if (start_ < end_) return static_cast<unsigned char>(buffer_[start_]);
  if (fd_ < 0 || mode_ != OpenMode::Read || !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[start_]);
}

void DosFile::Skip() {
  if (start_ >= end_ && Peek() < 0) return;
  // Count the line ends taken, the way the text reader ends lines, for the error's line number.
  char c = buffer_[start_++];
  if (c == '\r' || (c == '\n' && loneLf_ && !afterCr_)) ++line_;
  afterCr_ = c == '\r';
}

void DosFile::Raise(int number, std::source_location where, bool reading) {
  RaiseFileError(number, name_, reading ? line_ : 0, where);
}

void DosFile::CheckReadable(std::source_location where) {
  if (fd_ < 0) Raise(103, where);
  if (mode_ != OpenMode::Read) Raise(104, where);
}

void DosFile::CheckWritable(std::source_location where) {
  if (fd_ < 0) Raise(103, where);
  if (mode_ == OpenMode::Read) Raise(105, where);
}

std::string DosFile::CheckedReadLine(size_t max, std::source_location where) {
  std::string line;
  CheckedReadLine(line, max, where);
  return line;
}

namespace {

// Whether TEXT holds a byte above 127.
bool HasHighByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
}

// The unconvertible characters a file notes, at the most.
constexpr size_t MaxUnconvertible = 100;

}  // namespace

void DosFile::CheckedReadLine(std::string& line, size_t max, std::source_location where) {
  CheckReadable(where);
  if (!utf8Text_ || charset_ == Charset::Stored) {
    ReadDosLine(*this, line, max, loneLf_);
    RaiseReadError(where);
    return;
  }
  // A character is at most four bytes of UTF-8: the line is read with room for MAX of them.
  int lineNumber = line_;
  ReadDosLine(*this, raw_, max > SIZE_MAX / 4 ? max : max * 4, loneLf_);
  RaiseReadError(where);
  if (HasHighByte(raw_) && charset_ == Charset::Undecided) DecideCharset(raw_);
  if (charset_ != Charset::Utf8 || !HasHighByte(raw_)) {
    line.assign(raw_, 0, std::min(max, raw_.size()));
    return;
  }
  std::vector<char32_t> missing;
  line = Cp437FromUtf8(raw_, &missing);
  if (line.size() > max) line.resize(max);
  for (char32_t c : missing) {
    if (unconvertible_.size() < MaxUnconvertible) unconvertible_.push_back({lineNumber, c});
  }
}

std::string DosFile::CheckedReadStoredLine(size_t max, std::source_location where) {
  CheckReadable(where);
  std::string line;
  ReadDosLine(*this, line, max, loneLf_);
  RaiseReadError(where);
  return line;
}

bool DosFile::ReadsAsStored(std::string_view text) {
  if (!utf8Text_ || charset_ == Charset::Stored || !HasHighByte(text)) return true;
  if (charset_ == Charset::Undecided) DecideCharset({});
  return charset_ != Charset::Utf8;
}

void DosFile::DecideCharset(std::string_view taken) {
  Utf8Validator text;
  // The text ends at an end-of-text mark: what follows it is no part of it.
  auto feed = [&text](std::string_view bytes) {
    size_t end = bytes.find('\x1a');
    text.Feed(bytes.substr(0, end));
    return end == std::string_view::npos;
  };
  // A file read from its start is read again whole (the number reader and a skipped line pass
  // over bytes unseen); another (a pipe, or standard input opened part-way) only in what is at
  // hand: the line taken and the buffer.
  if (ReadFromItsStart()) {
    char chunk[BufferSize];
    for (uint64_t offset = 0; !text.Failed();) {
      size_t got = ReadAgainAt(offset, chunk, sizeof chunk);
      if (got == 0 || !feed(std::string_view(chunk, got))) break;
      offset += got;
    }
  } else if (feed(taken)) {
    (void)feed(Buffered());
  }
  charset_ = text.Valid() && text.HoldsShopText() ? Charset::Utf8 : Charset::Stored;
}

double DosFile::CheckedReadNumber(std::source_location where) {
  CheckReadable(where);
  // The line a bad number is reported on is the one its run starts on.
  while (!AtTextEnd(*this) && Peek() <= ' ') Skip();
  numberLine_ = line_;
  double value = 0;
  NumberRead result = ReadDosNumber(*this, value, loneLf_);
  RaiseReadError(where);
  if (result == NumberRead::Bad) RaiseFileError(106, name_, numberLine_, where);
  return value;
}

bool DosFile::AtEnd(std::source_location where) {
  CheckReadable(where);
  bool end = AtTextEnd(*this);
  RaiseReadError(where);
  return end;
}

size_t DosFile::CheckedReadBytes(void* buffer, size_t size, std::source_location where) {
  CheckReadable(where);
  auto* out = static_cast<char*>(buffer);
  size_t copied = 0;
  while (copied < size) {
    if (start_ == end_ && !Fill()) break;
    size_t count = std::min(size - copied, end_ - start_);
    std::memcpy(out + copied, buffer_ + start_, count);
    start_ += count;
    copied += count;
  }
  RaiseReadError(where);
  return copied;
}

void DosFile::CheckedWriteLine(std::string_view text, std::source_location where) {
  CheckWritable(where);
  pending_.append(text);
  pending_.append("\r\n");
  if (pending_.size() >= BufferSize) FlushWrites(where);
}

void DosFile::CheckedWrite(std::string_view bytes, std::source_location where) {
  CheckWritable(where);
  pending_.append(bytes);
  if (pending_.size() >= BufferSize) FlushWrites(where);
}

}  // namespace cordavel::platform
