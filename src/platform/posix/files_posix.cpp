#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/write_all.h"

namespace cordavel::platform {

namespace {

constexpr char EndOfText = 0x1A;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// A DOS drive prefix such as "C:"; on this host it names nothing.
bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name of the entry in DIR that matches NAME when case is ignored (a directory only, when
// WANT_DIRECTORY), empty when there is none. When several match, the first in byte order wins, so
// the choice never depends on the order in which the directory lists them. *FAILURE gets the errno
// of a listing that failed for want of resources or by an I/O error (a directory that may not be
// listed just has no match).
std::string FindIgnoringCase(const std::string& dir, std::string_view name, bool wantDirectory,
                             int* failure) {
  *failure = 0;
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) {
    if (errno != EACCES && errno != ENOENT && errno != ENOTDIR) *failure = errno;
    return {};
  }
  std::string best;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      *failure = errno;
      break;
    }
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == ".." || !SameNameIgnoringCase(candidate, name)) continue;
    if (wantDirectory && !IsDirectory(Join(dir, candidate))) continue;
    if (best.empty() || candidate < best) best = std::string(candidate);
  }
  closedir(listing);
  return best;
}

// The host path of PATH. FOR_CREATE accepts a last component that does not exist yet (and then
// keeps it as written). On failure *ERROR gets the DOS error number and the result is empty.
std::string Resolve(std::string_view path, bool forCreate, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = 0;
  if (HasDriveLetter(path)) {
    *error = 3;
    return {};
  }
  if (path.empty()) {
    *error = forCreate ? 3 : 2;
    return {};
  }
  struct stat st;
  std::string host(path);
  std::replace(host.begin(), host.end(), '\\', '/');
  if (stat(host.c_str(), &st) == 0) return host;
  // A host name that really holds a backslash (a saved current directory, say) is kept whole.
  if (path.find('\\') != std::string_view::npos && stat(std::string(path).c_str(), &st) == 0) {
    return std::string(path);
  }

  std::vector<std::string_view> parts;
  for (size_t i = 0; i < path.size();) {
    size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > i) parts.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  std::string current = IsSeparator(path.front()) ? "/" : "";
  // A path that ends with a separator names a directory.
  bool directoryAtEnd = IsSeparator(path.back());
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    bool wantDirectory = !last || directoryAtEnd;
    std::string candidate = Join(current, parts[i]);
    int failure = stat(candidate.c_str(), &st) == 0 ? 0 : errno;
    if (failure == 0 && (!wantDirectory || S_ISDIR(st.st_mode))) {
      current = std::move(candidate);
      continue;
    }
    if (failure != 0 && failure != ENOENT && failure != ENOTDIR) {
      // A directory that cannot be searched, a name too long: no case-insensitive retry helps.
      *error = DosErrorFromErrno(failure, false);
      return {};
    }
    int listingFailure = 0;
    std::string match = FindIgnoringCase(current, parts[i], wantDirectory, &listingFailure);
    if (listingFailure != 0) {
      *error = DosErrorFromErrno(listingFailure, false);
      return {};
    }
    if (!match.empty()) {
      current = Join(current, match);
    } else if (!wantDirectory && forCreate) {
      current = std::move(candidate);
    } else {
      *error = wantDirectory ? 3 : 2;
      return {};
    }
  }
  return current;
}

// A text file that ends with the end-of-text mark gets its new lines in place of that mark, so
// that readers, which stop at the mark, see them: the first 1Ah in the last 128 bytes is cut off.
// 0 or the errno of the failure.
int RemoveEndOfTextMark(int fd, bool* writeFailed) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  off_t tail = std::min<off_t>(st.st_size, 128);
  if (tail == 0) return 0;
  char block[128];
  ssize_t got;
  do {
    got = pread(fd, block, static_cast<size_t>(tail), st.st_size - tail);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  const char* mark =
      static_cast<const char*>(std::memchr(block, EndOfText, static_cast<size_t>(got)));
  if (mark == nullptr) return 0;
  if (ftruncate(fd, st.st_size - tail + (mark - block)) != 0) {
    *writeFailed = true;
    return errno;
  }
  return 0;
}

}  // namespace

std::string ResolveExisting(std::string_view path, int* error) {
  return Resolve(path, false, error);
}

std::string ResolveForCreate(std::string_view path, int* error) {
  return Resolve(path, true, error);
}

bool DirectoryEntryExists(std::string_view path) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  return error == 0 && !host.empty();
}

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool ChangeDirectory(std::string_view path) {
  if (path.empty()) return true;
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  return error == 0 && chdir(host.c_str()) == 0;
}

void CheckedErase(std::string_view path, std::source_location where) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  if (error != 0) RaiseRunTimeError(error, where);
  if (unlink(host.c_str()) != 0) RaiseRunTimeError(DosErrorFromErrno(errno, true), where);
}

DosFile::~DosFile() {
  CloseQuietly();
}

void DosFile::CloseQuietly() {
  if (fd_ < 0) return;
  // Closing quietly is for a file that is given up: what fails to go out is lost with it.
  if (mode_ != OpenMode::Read) (void)WriteAll(fd_, pending_);
  ::close(fd_);
  fd_ = -1;
  pending_.clear();
  start_ = end_ = 0;
}

void DosFile::Adopt(int fd, OpenMode mode, std::string path) {
  struct stat st;
  fd_ = fd;
  mode_ = mode;
  regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  readErrno_ = 0;
  path_ = std::move(path);
  start_ = end_ = 0;
  eof_ = false;
  pending_.clear();
}

void DosFile::CheckedOpen(std::string_view path, OpenMode mode, bool customerData,
                          std::source_location where) {
  CloseQuietly();
  int error = 0;
  std::string host =
      mode == OpenMode::Read ? ResolveExisting(path, &error) : ResolveForCreate(path, &error);
  if (error != 0) RaiseRunTimeError(error, where);

  if (mode == OpenMode::Read) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) RaiseRunTimeError(DosErrorFromErrno(errno, false), where);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      RaiseRunTimeError(5, where);
    }
    Adopt(fd, mode, std::move(host));
    return;
  }

  mode_t permissions = customerData ? 0600 : 0666;
  int flags = O_CREAT | O_CLOEXEC | O_NOCTTY | (mode == OpenMode::Create ? O_TRUNC : O_APPEND);
  // Append reads the file's tail too, for the end-of-text mark; a write-only file is appended
  // without that look.
  bool readable = mode == OpenMode::Append;
  int fd = ::open(host.c_str(), (readable ? O_RDWR : O_WRONLY) | flags, permissions);
  if (fd < 0 && readable && errno == EACCES) {
    readable = false;
    fd = ::open(host.c_str(), O_WRONLY | flags, permissions);
  }
  if (fd < 0) {
    // ENOENT with O_CREAT means the directory went away after it was found.
    RaiseRunTimeError(errno == ENOENT ? 3 : DosErrorFromErrno(errno, true), where);
  }
  Adopt(fd, mode, std::move(host));
  // A replaced file gets new customer data: it is made private even if the old one was not.
  if (customerData && mode == OpenMode::Create && regular_) fchmod(fd_, 0600);
  if (readable && regular_) {
    bool writeFailed = false;
    if (int failure = RemoveEndOfTextMark(fd_, &writeFailed)) {
      RaiseRunTimeError(DosErrorFromErrno(failure, writeFailed), where);
    }
  }
}

bool DosFile::TryOpenForReading(std::string_view path) {
  CloseQuietly();
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  if (error != 0) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  Adopt(fd, OpenMode::Read, std::move(host));
  return true;
}

void DosFile::CheckedOpenStandardInput(std::source_location where) {
  CloseQuietly();
  int fd = fcntl(0, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) RaiseRunTimeError(DosErrorFromErrno(errno, false), where);
  Adopt(fd, OpenMode::Read, "standard input");
}

bool DosFile::Fill() {
  if (eof_ || readErrno_ != 0) return false;
  start_ = end_ = 0;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_, BufferSize);
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      return true;
    }
    if (got == 0) {
      eof_ = true;
      return false;
    }
    if (errno != EINTR) {
      readErrno_ = errno;
      return false;
    }
  }
}

int DosFile::Peek() {
  if (start_ < end_) return static_cast<unsigned char>(buffer_[start_]);
  if (fd_ < 0 || mode_ != OpenMode::Read || !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[start_]);
}

void DosFile::Skip() {
  if (start_ < end_ || Peek() >= 0) ++start_;
}

void DosFile::CheckReadable(std::source_location where) {
  if (fd_ < 0) RaiseRunTimeError(103, where);
  if (mode_ != OpenMode::Read) RaiseRunTimeError(104, where);
}

void DosFile::CheckWritable(std::source_location where) {
  if (fd_ < 0) RaiseRunTimeError(103, where);
  if (mode_ == OpenMode::Read) RaiseRunTimeError(105, where);
}

void DosFile::RaiseReadError(std::source_location where) {
  if (readErrno_ != 0) RaiseRunTimeError(DosErrorFromErrno(readErrno_, false), where);
}

std::string DosFile::CheckedReadLine(size_t max, std::source_location where) {
  CheckReadable(where);
  std::string line = ReadDosLine(*this, max, loneLf_);
  RaiseReadError(where);
  return line;
}

double DosFile::CheckedReadNumber(std::source_location where) {
  CheckReadable(where);
  double value = 0;
  NumberRead result = ReadDosNumber(*this, value);
  RaiseReadError(where);
  if (result == NumberRead::Bad) RaiseRunTimeError(106, where);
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

void DosFile::FlushWrites(std::source_location where) {
  if (pending_.empty()) return;
  int failure = WriteAll(fd_, pending_);
  // What failed to go out is dropped, so that closing later does not try it again.
  pending_.clear();
  if (failure != 0) RaiseRunTimeError(DosErrorFromErrno(failure, true), where);
}

void DosFile::CheckedClose(std::source_location where) {
  if (fd_ < 0) RaiseRunTimeError(103, where);
  bool writing = mode_ != OpenMode::Read;
  if (writing) {
    FlushWrites(where);
    // The data reaching the disk is what tells a late failure (a full disk or a quota seen only
    // at write-back, a network file system, a failing disk) from success.
    if (regular_ && fdatasync(fd_) != 0 && errno != EINVAL && errno != ENOSYS &&
        errno != EOPNOTSUPP && errno != EINTR) {
      int failure = errno;
      CloseQuietly();
      RaiseRunTimeError(DosErrorFromErrno(failure, true), where);
    }
  }
  int fd = fd_;
  fd_ = -1;
  start_ = end_ = 0;
  if (::close(fd) != 0 && errno != EINTR) {
    RaiseRunTimeError(DosErrorFromErrno(errno, writing), where);
  }
}

}  // namespace cordavel::platform
