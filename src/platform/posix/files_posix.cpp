#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/posix/write_all.h"
#include "text/cp437.h"

namespace cordavel::platform {

namespace {

constexpr char EndOfText = 0x1A;

// How often a shared file that was erased or replaced while the door waited for its lock is
// opened again before the door takes the one it has.
constexpr int MaxReopens = 100;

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

// The host path of DOS-style PATH as it is spelt: either separator read as '/'.
std::string AsWritten(std::string_view path) {
  std::string host(path);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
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
  std::string host = AsWritten(path);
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

// Where the text of the file FD of SIZE bytes ends: at the first end-of-text mark (1Ah) in its
// last 128 bytes, else at SIZE. -1 with *FAILURE set when the tail cannot be read.
off_t TextEnd(int fd, off_t size, int* failure) {
  off_t tail = std::min<off_t>(size, 128);
  if (tail == 0) return size;
  char block[128];
  ssize_t got;
  do {
    got = pread(fd, block, static_cast<size_t>(tail), size - tail);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    *failure = errno;
    return -1;
  }
  const char* mark =
      static_cast<const char*>(std::memchr(block, EndOfText, static_cast<size_t>(got)));
  return mark == nullptr ? size : size - tail + (mark - block);
}

// A text file that ends with the end-of-text mark gets its new lines in place of that mark, so
// that readers, which stop at the mark, see them: the first 1Ah in the last 128 bytes is cut off.
// 0 or the errno of the failure.
int RemoveEndOfTextMark(int fd, bool* writeFailed) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  int failure = 0;
  off_t end = TextEnd(fd, st.st_size, &failure);
  if (end < 0) return failure;
  if (end == st.st_size) return 0;
  if (ftruncate(fd, end) != 0) {
    *writeFailed = true;
    return errno;
  }
  return 0;
}

// Open HOST as a regular file: a FIFO, a device or a directory there is refused with EACCES
// (O_NONBLOCK, so that opening a FIFO never waits for its other end). -1 with errno on failure.
int OpenRegular(const std::string& host, int flags, mode_t permissions) {
  int fd = ::open(host.c_str(), flags | O_NONBLOCK, permissions);
  if (fd < 0) {
    if (errno == ENXIO) errno = EACCES;  // a FIFO that nobody reads
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  // The flags as opened: of those that F_SETFL can change, only O_NONBLOCK was added.
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Remove whatever stands at HOST (a file, a link, a FIFO; never what a link points to), so that
// a new file can be made there. 0 or the errno of the failure.
int RemoveEntry(const std::string& host) {
  if (unlink(host.c_str()) == 0 || errno == ENOENT) return 0;
  return errno == EISDIR || errno == EPERM ? EACCES : errno;
}

// Wait for the lock HOW (LOCK_EX or LOCK_SH) on FD. A file system that keeps no locks serves
// without them, as it did for a single copy of the door.
void WaitForLock(int fd, int how) {
  while (flock(fd, how) != 0 && errno == EINTR) {
  }
}

// Read up to SIZE bytes of the file FD at OFFSET into BUFFER, as many reads as it takes; the count
// read, short at the end of the file. *FAILURE gets the errno of a read that failed (0 if none).
size_t ReadAt(int fd, char* buffer, size_t size, off_t offset, int* failure) {
  *failure = 0;
  size_t got = 0;
  while (got < size) {
    ssize_t part = pread(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) *failure = errno;
    if (part <= 0) break;
    got += static_cast<size_t>(part);
  }
  return got;
}

// The digest of the first LENGTH bytes of the file FD (64-bit FNV-1a). With TEXT_END, the bytes
// end at the first end-of-text mark (1Ah) too, where the text reader stops, and *TEXT_END gets
// where they ended. false with *FAILURE set when they cannot all be read.
bool DigestOf(int fd, off_t length, uint64_t* digest, int* failure, off_t* textEnd = nullptr) {
  uint64_t hash = 14695981039346656037ull;
  std::vector<unsigned char> block(65536);
  off_t at = 0;
  while (at < length) {
    size_t want =
        static_cast<size_t>(std::min<off_t>(length - at, static_cast<off_t>(block.size())));
    ssize_t got = pread(fd, block.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      *failure = got < 0 ? errno : EIO;
      return false;
    }
    if (textEnd != nullptr) {
      if (const void* mark = std::memchr(block.data(), EndOfText, static_cast<size_t>(got))) {
        got = static_cast<const unsigned char*>(mark) - block.data();
        length = at + got;
      }
    }
    for (ssize_t i = 0; i < got; ++i)
      hash = (hash ^ block[static_cast<size_t>(i)]) * 1099511628211ull;
    at += got;
  }
  if (textEnd != nullptr) *textEnd = at;
  *digest = hash;
  return true;
}

// Where the bytes after FROM that are end-of-text marks (1Ah) end, at most at LIMIT, in the file
// FD; -1 with *FAILURE set when they cannot be read.
off_t AfterMarks(int fd, off_t from, off_t limit, int* failure) {
  char block[512];
  while (from < limit) {
    size_t want = static_cast<size_t>(std::min<off_t>(limit - from, sizeof block));
    ssize_t got = pread(fd, block, want, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      *failure = got < 0 ? errno : EIO;
      return -1;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (block[i] != EndOfText) return from + i;
    }
    from += got;
  }
  return from;
}

// Whether FD is still the file at HOST: neither erased nor replaced by another file.
bool StillAtPath(int fd, const std::string& host) {
  struct stat open;
  struct stat named;
  return fstat(fd, &open) == 0 && open.st_nlink > 0 && stat(host.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Copy bytes FROM..TO of the file FD to the new file KEPT, made with MODE and written to the disk.
// 0 or the errno of the failure (KEPT is then removed).
int CopyTail(int fd, off_t from, off_t to, const std::string& kept, mode_t mode) {
  int out = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0 && errno == EEXIST) {
    // Left by an erase that was cut short: only an erase, holding the lock, ever makes it.
    unlink(kept.c_str());
    out = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (out < 0) return errno;
  int failure = fchmod(out, mode) == 0 ? 0 : errno;
  std::vector<char> block(65536);
  while (failure == 0 && from < to) {
    size_t want = static_cast<size_t>(std::min<off_t>(to - from, static_cast<off_t>(block.size())));
    ssize_t got = pread(fd, block.data(), want, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failure = got < 0 ? errno : EIO;
      break;
    }
    failure = WriteAll(out, std::string_view(block.data(), static_cast<size_t>(got)));
    from += got;
  }
  if (failure == 0 && fdatasync(out) != 0 && errno != EINVAL && errno != EINTR) failure = errno;
  if (::close(out) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure != 0) unlink(kept.c_str());
  return failure;
}

// The directory part of the host path PATH ("." for a bare name).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The access of the file whose status is ST, at HOST (empty: the open file itself, which the
// file system's writability is then not asked of).
FileAccess AccessFrom(const struct stat& st, const std::string& host) {
  FileAccess access;
  access.Exists = true;
  access.Owner = st.st_uid;
  access.OwnedBySelf = st.st_uid == geteuid();
  access.Mode = st.st_mode & 07777;
  access.Writable = (st.st_mode & S_IWUSR) != 0 &&
                    (host.empty() || faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0);
  return access;
}

}  // namespace

std::string ResolveExisting(std::string_view path, int* error) {
  return Resolve(path, false, error);
}

std::string ResolveForCreate(std::string_view path, int* error) {
  return Resolve(path, true, error);
}

FileAccess AccessOf(std::string_view path) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  struct stat st;
  if (error != 0 || host.empty() || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return {};
  }
  return AccessFrom(st, host);
}

bool DirectoryEntryExists(std::string_view path) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  return error == 0 && !host.empty();
}

bool EntryExistsAsWritten(std::string_view path) {
  std::string host = AsWritten(path);
  struct stat st;
  return !host.empty() && lstat(host.c_str(), &st) == 0;
}

bool DirectoryWritable(std::string_view path) {
  int error = 0;
  std::string host = ResolveExisting(path.empty() ? "." : path, &error);
  return error == 0 && IsDirectory(host) && access(host.c_str(), W_OK | X_OK) == 0;
}

bool RegularFileExists(std::string_view path) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  struct stat st;
  return error == 0 && !host.empty() && lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

void CheckedReturnToDirectory(const std::string& saved, std::source_location where) {
  if (chdir(saved.c_str()) != 0) RaiseRunTimeError(DosErrorFromErrno(errno, false), where);
}

void CheckedMakeDirectory(std::string_view path, std::source_location where) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  if (error == 0) {
    if (!IsDirectory(host)) RaiseFileError(5, path, 0, where);
    return;
  }
  if (error != 2) RaiseFileError(error, path, 0, where);
  host = ResolveForCreate(path, &error);
  if (error != 0) RaiseFileError(error, path, 0, where);
  if (mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
    RaiseFileError(DosErrorFromErrno(errno, true), path, 0, where);
  }
  if (!IsDirectory(host)) RaiseFileError(5, path, 0, where);
}

void CheckedEraseShown(std::string_view path, const FileExtent& shown, std::source_location where) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  if (error == 2) return;
  if (error != 0) RaiseFileError(error, path, 0, where);
  // The sysop's link to a file: the erase acts on that file, and the link stays.
  struct stat entry;
  bool link = lstat(host.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
  std::string target = host;
  if (link) {
    char* real = realpath(host.c_str(), nullptr);
    if (real == nullptr) {
      if (errno == ENOENT) return;
      RaiseFileError(DosErrorFromErrno(errno, false), path, 0, where);
    }
    target = real;
    free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
  }
  int fd = ::open(target.c_str(), (link ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return;
    RaiseFileError(DosErrorFromErrno(errno, link), path, 0, where);
  }
  WaitForLock(fd, LOCK_EX);
  struct stat st;
  int failure = 0;
  off_t end = -1;
  off_t from = -1;
  if (fstat(fd, &st) != 0) {
    failure = errno;
  } else if (StillAtPath(fd, host) && static_cast<uint64_t>(st.st_size) >= shown.Length) {
    uint64_t digest = 0;
    if (DigestOf(fd, static_cast<off_t>(shown.Length), &digest, &failure) &&
        digest == shown.Digest) {
      end = TextEnd(fd, st.st_size, &failure);
      // What was shown ended at the file's end, or at an end-of-text mark: the marks go with
      // it, and whatever follows them stays.
      if (end >= 0) from = AfterMarks(fd, static_cast<off_t>(shown.Length), st.st_size, &failure);
    }
  }
  if (failure != 0) {
    ::close(fd);
    RaiseFileError(DosErrorFromErrno(failure, false), path, 0, where);
  }
  if (end < 0 || from < 0) {
    ::close(fd);  // not what was shown: another sysop has erased that meanwhile
    return;
  }
  // A copy left beside the file by an erase that was cut short is the old file's tail, which the
  // file itself still holds: it goes.
  std::string kept = target + ".new";
  if (unlink(kept.c_str()) != 0 && errno != ENOENT) failure = errno;
  if (link && unlink((host + ".new").c_str()) != 0 && errno != ENOENT) failure = errno;
  if (failure == 0 && from >= end) {
    // Nothing but what was shown, or marks that no reader gets past.
    if (!link) {
      if (unlink(host.c_str()) != 0) failure = errno;
    } else if (ftruncate(fd, 0) != 0 || (fdatasync(fd) != 0 && errno != EINVAL && errno != EINTR)) {
      failure = errno;
    }
  } else if (failure == 0) {
    // Another copy of the door appended while the sysop looked, or the text shown ended at a
    // mark with more after it: that stays, as a file of its own that takes the old one's place
    // (a crash leaves one of the two whole).
    failure = CopyTail(fd, from, st.st_size, kept, st.st_mode & 07777);
    if (failure == 0 && rename(kept.c_str(), target.c_str()) != 0) {
      failure = errno;
      unlink(kept.c_str());
    }
    if (failure == 0) {
      int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        fsync(dir);
        ::close(dir);
      }
    }
  }
  ::close(fd);
  if (failure != 0) RaiseFileError(DosErrorFromErrno(failure, true), path, 0, where);
}

void CheckedErase(std::string_view path, std::source_location where) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  if (error != 0) RaiseFileError(error, path, 0, where);
  if (unlink(host.c_str()) != 0) RaiseFileError(DosErrorFromErrno(errno, true), path, 0, where);
}

bool ExclusiveLock::CheckedTryTake(std::string_view path, std::source_location where) {
  Release();
  int error = 0;
  std::string host = ResolveForCreate(path, &error);
  if (error != 0) RaiseFileError(error, path, 0, where);
  for (int reopened = 0;; ++reopened) {
    int fd = OpenRegular(host, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
      RaiseFileError(errno == ELOOP ? 5 : DosErrorFromErrno(errno, true), path, 0, where);
    }
    int failure = 0;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      failure = errno;
      if (failure != EINTR) break;
      failure = 0;
    }
    if (failure == EWOULDBLOCK) {
      ::close(fd);
      return false;
    }
    // Taken on a file that its last holder removed meanwhile: the lock is the one at the path.
    // (A file system that keeps no locks serves without one, as the shared files do.)
    if (failure == 0 && !StillAtPath(fd, host) && reopened < MaxReopens) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    host_ = std::move(host);
    return true;
  }
}

void ExclusiveLock::Release() {
  if (fd_ < 0) return;
  // Removed while still held, so that no other copy can take the lock of a file no longer there.
  if (StillAtPath(fd_, host_)) unlink(host_.c_str());
  ::close(fd_);
  fd_ = -1;
  host_.clear();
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

void DosFile::CheckedOpen(std::string_view path, OpenMode mode, bool customerData,
                          std::source_location where) {
  CloseQuietly();
  int error = 0;
  std::string host =
      mode == OpenMode::Read ? ResolveExisting(path, &error) : ResolveForCreate(path, &error);
  if (error != 0) RaiseFileError(error, path, 0, where);

  if (mode == OpenMode::Read) {
    int fd = OpenRegular(host, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) RaiseFileError(DosErrorFromErrno(errno, false), path, 0, where);
    Adopt(fd, mode, std::move(host), true);
    name_ = path;
    return;
  }

  // A work file (customer data made anew, or appended on its own) is the door's own: made
  // exclusively after whatever stood at its name is removed, and never opened through a link,
  // so no file elsewhere is truncated, made private or given a card number. The shared files
  // (the orders file, the log) may be a link to a regular file that the sysop made.
  bool workFile = customerData && (mode == OpenMode::Create || mode == OpenMode::Append);
  if (workFile && mode == OpenMode::Create) {
    if (int failure = RemoveEntry(host))
      RaiseFileError(DosErrorFromErrno(failure, true), path, 0, where);
  }
  mode_t permissions = customerData ? 0600 : 0666;
  int flags = O_CREAT | O_CLOEXEC | O_NOCTTY | (mode == OpenMode::Create ? O_TRUNC : O_APPEND);
  if (workFile) flags |= O_NOFOLLOW | (mode == OpenMode::Create ? O_EXCL : 0);
  // Append reads the file's tail too, for the end-of-text mark; a write-only file is appended
  // without that look.
  bool readable = mode != OpenMode::Create;
  int fd;
  int reopened = 0;
  for (;;) {
    fd = OpenRegular(host, (readable ? O_RDWR : O_WRONLY) | flags, permissions);
    if (fd < 0 && readable && errno == EACCES) {
      readable = false;
      fd = OpenRegular(host, O_WRONLY | flags, permissions);
    }
    if (fd < 0) {
      // ENOENT with O_CREAT means the directory went away after it was found; ELOOP, a link
      // where a work file belongs.
      int failure = errno;
      RaiseFileError(failure == ENOENT              ? 3
                     : failure == ELOOP && workFile ? 5
                                                    : DosErrorFromErrno(failure, true),
                     path, 0, where);
    }
    if (mode != OpenMode::AppendExclusive) break;
    WaitForLock(fd, LOCK_EX);
    // Erased or replaced while this copy waited: the record goes into the file there now (a
    // file system that never shows the file as the one at its path is written all the same).
    if (StillAtPath(fd, host) || ++reopened == MaxReopens) break;
    ::close(fd);
  }
  if (mode == OpenMode::AppendExclusive && customerData) {
    // A shared file of customer data that the door did not make: refused, untouched, unless it is
    // private to the door's user (another user, or a group, could read the card numbers).
    struct stat st;
    std::string problem = fstat(fd, &st) == 0 ? PrivacyProblem(AccessFrom(st, "")) : "";
    if (!problem.empty()) {
      ::close(fd);
      RunTimeError refused(5, LocationOf(where), std::move(problem));
      refused.File = path;
      throw refused;
    }
  }
  Adopt(fd, mode, std::move(host), true);
  name_ = path;
  readable_ = readable;
  if (readable && regular_) {
    bool writeFailed = false;
    if (int failure = RemoveEndOfTextMark(fd_, &writeFailed)) {
      RaiseFileError(DosErrorFromErrno(failure, writeFailed), path, 0, where);
    }
  }
}

bool DosFile::TryOpenForReading(std::string_view path) {
  CloseQuietly();
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  // The name as written is where the search would look first: when it opens, no search is made.
  std::string host = HasDriveLetter(path) || path.empty() ? std::string() : AsWritten(path);
  int fd = host.empty() ? -1 : OpenRegular(host, flags, 0);
  if (fd < 0) {
    int error = 0;
    host = ResolveExisting(path, &error);
    if (error != 0) return false;
    fd = OpenRegular(host, flags, 0);
  }
  if (fd < 0) return false;
  Adopt(fd, OpenMode::Read, std::move(host), true);
  name_ = path;
  return true;
}

void DosFile::CheckedOpenSnapshot(std::string_view path, std::source_location where) {
  CloseQuietly();
  int fd;
  std::string host;
  int reopened = 0;
  for (;;) {
    int error = 0;
    host = ResolveExisting(path, &error);
    if (error != 0) RaiseFileError(error, path, 0, where);
    fd = OpenRegular(host, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) RaiseFileError(DosErrorFromErrno(errno, false), path, 0, where);
    WaitForLock(fd, LOCK_SH);
    if (StillAtPath(fd, host) || ++reopened == MaxReopens) break;
    ::close(fd);
  }
  struct stat st;
  int failure = fstat(fd, &st) == 0 ? 0 : errno;
  off_t end = failure == 0 ? TextEnd(fd, st.st_size, &failure) : -1;
  uint64_t digest = 0;
  // What a reader is given ends at the first end-of-text mark, wherever it stands (two files
  // joined may hold one before the last 128 bytes): only that much is what was shown.
  off_t shown = 0;
  if (end < 0 || !DigestOf(fd, end, &digest, &failure, &shown)) {
    ::close(fd);
    RaiseFileError(DosErrorFromErrno(failure, false), path, 0, where);
  }
  flock(fd, LOCK_UN);
  Adopt(fd, OpenMode::Read, std::move(host), true);
  name_ = path;
  extent_ = FileExtent{static_cast<uint64_t>(shown), digest};
  // The bytes after a mark stay readable, for a reader that reports them.
  unread_ = static_cast<uint64_t>(end);
}

FileExtent DosFile::CheckedExtentOf(uint64_t length, std::source_location where) {
  CheckReadable(where);
  if (length >= extent_.Length) return extent_;
  FileExtent part{length, 0};
  int failure = 0;
  if (!DigestOf(fd_, static_cast<off_t>(length), &part.Digest, &failure)) {
    Raise(DosErrorFromErrno(failure, false), where);
  }
  return part;
}

std::string DosFile::CheckedReadTail(size_t count, std::source_location where) {
  CheckWritable(where);
  if (!readable_) Raise(5, where);
  FlushWrites(where);
  struct stat st;
  if (fstat(fd_, &st) != 0) Raise(DosErrorFromErrno(errno, false), where);
  off_t from = st.st_size > static_cast<off_t>(count) ? st.st_size - static_cast<off_t>(count) : 0;
  std::string tail(static_cast<size_t>(st.st_size - from), '\0');
  int failure = 0;
  tail.resize(ReadAt(fd_, tail.data(), tail.size(), from, &failure));
  if (failure != 0) Raise(DosErrorFromErrno(failure, false), where);
  return tail;
}

void DosFile::CheckedOpenStandardInput(std::source_location where) {
  CloseQuietly();
  int fd = fcntl(0, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) Raise(DosErrorFromErrno(errno, false), where);
  struct stat st;
  Adopt(fd, OpenMode::Read, "standard input", fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
  name_ = "standard input";
}

bool DosFile::Fill() {
  if (eof_ || readErrno_ != 0) return false;
  start_ = end_ = 0;
  size_t want = static_cast<size_t>(std::min<uint64_t>(BufferSize, unread_));
  if (want == 0) {
    eof_ = true;
    return false;
  }
  for (;;) {
    ssize_t got = ::read(fd_, buffer_, want);
    if (got > 0) {
      end_ = static_cast<size_t>(got);
      readSoFar_ += end_;
      if (unread_ != UINT64_MAX) unread_ -= end_;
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

bool DosFile::ReadFromItsStart() const {
  off_t at = fd_ >= 0 && regular_ ? lseek(fd_, 0, SEEK_CUR) : -1;
  return at >= 0 && static_cast<uint64_t>(at) == readSoFar_;
}

size_t DosFile::ReadAgainAt(uint64_t offset, char* buffer, size_t size) {
  if (fd_ < 0 || mode_ != OpenMode::Read) return 0;
  int failure = 0;
  return ReadAt(fd_, buffer, size, static_cast<off_t>(offset), &failure);
}

void DosFile::RaiseReadError(std::source_location where) {
  if (readErrno_ != 0) Raise(DosErrorFromErrno(readErrno_, false), where, true);
}

void DosFile::FlushWrites(std::source_location where) {
  if (pending_.empty()) return;
  int failure = WriteAll(fd_, pending_);
  // What failed to go out is dropped, so that closing later does not try it again.
  pending_.clear();
  if (failure != 0) Raise(DosErrorFromErrno(failure, true), where);
}

void DosFile::CheckedClose(std::source_location where) {
  if (fd_ < 0) Raise(103, where);
  bool writing = mode_ != OpenMode::Read;
  if (writing) {
    FlushWrites(where);
    // The data reaching the disk is what tells a late failure (a full disk or a quota seen only
    // at write-back, a network file system, a failing disk) from success.
    if (regular_ && fdatasync(fd_) != 0 && errno != EINVAL && errno != ENOSYS &&
        errno != EOPNOTSUPP && errno != EINTR) {
      int failure = errno;
      CloseQuietly();
      Raise(DosErrorFromErrno(failure, true), where);
    }
  }
  int fd = fd_;
  fd_ = -1;
  start_ = end_ = 0;
  if (::close(fd) != 0 && errno != EINTR) {
    Raise(DosErrorFromErrno(errno, writing), where);
  }
}

}  // namespace cordavel::platform
