// Files on Windows: paths as written (Windows takes either separator and ignores case itself),
// opened with every share mode so that copies of the door read, append and erase side by side as
// they do on POSIX, the shared files' lock on a byte past their end, and the door's own work files
// never opened through a reparse point (a symbolic link or a junction).
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/win32/file_lock.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_errors.h"

namespace cordavel::platform {

namespace {

constexpr char EndOfText = 0x1A;

// How often a shared file that was erased or replaced while the door waited for its lock is
// opened again before the door takes the one it has.
constexpr int MaxReopens = 100;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The handle that a DosFile or an ExclusiveLock keeps in its descriptor: Windows handles fit in
// 32 bits (a 64-bit process's are sign-extended 32-bit values), so -1 stays "none".
HANDLE HandleOf(int fd) {
  return LongToHandle(fd);
}

int FdOf(HANDLE handle) {
  return HandleToLong(handle);
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The attributes of PATH (following a reparse point at its end, as stat does), or
// INVALID_FILE_ATTRIBUTES with the error left for GetLastError.
DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(Utf16FromUtf8(path).c_str());
}

bool IsDirectory(const std::string& path) {
  DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The host path of PATH. FOR_CREATE accepts a last component that does not exist yet in an
// existing directory. On failure *ERROR gets the DOS error number and the result is empty.
std::string Resolve(std::string_view path, bool forCreate, int* error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = 0;
  if (path.empty()) {
    *error = forCreate ? 3 : 2;
    return {};
  }
  std::string host(path);
  DWORD attributes = AttributesOf(host);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A path that ends with a separator names a directory.
    if (IsSeparator(path.back()) && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      *error = 3;
      return {};
    }
    return host;
  }
  DWORD failure = GetLastError();
  if (failure == ERROR_FILE_NOT_FOUND && forCreate && !IsSeparator(path.back())) return host;
  *error = failure == ERROR_FILE_NOT_FOUND && IsSeparator(path.back())
               ? 3
               : DosErrorFromWin32(failure, false);
  return {};
}

// The user the door runs as and the owner its token gives new files (the Administrators group,
// for an elevated one), as SIDs in their string form.
struct Identity {
  std::wstring User;
  std::wstring DefaultOwner;
};

// The SID of the token information CLASS (a TOKEN_USER or a TOKEN_OWNER) in its string form.
std::wstring TokenSid(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<unsigned char> data(size);
  std::wstring result;
  if (size > 0 && GetTokenInformation(token, kind, data.data(), size, &size)) {
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(data.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(data.data())->Owner;
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(sid, &text)) {
      result = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return result;
}

const Identity& Self() {
  static const Identity self{TokenSid(TokenUser), TokenSid(TokenOwner)};
  return self;
}

// A security descriptor that gives the door's user alone (and the system) the file or directory
// it is made with, its children too: the 0600 and 0700 of the POSIX side. Without a user's SID,
// none, and the made file takes its directory's.
class OwnerOnly {
 public:
  OwnerOnly() {
    if (Self().User.empty()) return;
    std::wstring sddl = L"D:P(A;OICI;FA;;;" + Self().User + L")(A;OICI;FA;;;SY)";
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                             &descriptor_, nullptr)) {
      attributes_.nLength = sizeof attributes_;
      attributes_.lpSecurityDescriptor = descriptor_;
      attributes_.bInheritHandle = FALSE;
    }
  }
  ~OwnerOnly() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;
  SECURITY_ATTRIBUTES* Attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Open HOST as a regular file with ACCESS and DISPOSITION, never inherited by a program the door
// starts. A directory or a device there is refused with ERROR_ACCESS_DENIED, and so is a reparse
// point when NO_FOLLOW and a read-only file opened for writing. INVALID_HANDLE_VALUE with the error
// left for GetLastError on failure.
HANDLE OpenRegular(const std::string& host, DWORD access, DWORD disposition, bool noFollow,
                   SECURITY_ATTRIBUTES* security = nullptr) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  if (disposition == CREATE_ALWAYS) {
    // Looked at before the open that would empty it.
    DWORD attributes = AttributesOf(host);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE file = CreateFileW(Utf16FromUtf8(host).c_str(), access, ShareAll, security, disposition,
                            flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info);
  DWORD attributes = regular ? info.dwFileAttributes : 0;
  bool refused = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                 (noFollow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) ||
                 // Windows refuses to write a read-only file itself; wine run by root does not.
                 ((access & GENERIC_WRITE) != 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0);
  regular = regular && !refused;
  if (!regular) {
    CloseHandle(file);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// Remove the entry HOST (a file, or a reparse point itself, never what it names). 0 or the error.
DWORD RemoveEntry(const std::string& host) {
  if (DeleteFileW(Utf16FromUtf8(host).c_str())) return 0;
  DWORD failure = GetLastError();
  return failure == ERROR_FILE_NOT_FOUND ? 0 : failure;
}

// The size of the open file FILE; false when it cannot be had.
bool SizeOf(HANDLE file, uint64_t* size) {
  LARGE_INTEGER value{};
  if (!GetFileSizeEx(file, &value)) return false;
  *size = static_cast<uint64_t>(value.QuadPart);
  return true;
}

// Where the file pointer of FILE stands; false when it cannot be had.
bool PositionOf(HANDLE file, uint64_t* at) {
  LARGE_INTEGER zero{};
  LARGE_INTEGER value{};
  if (!SetFilePointerEx(file, zero, &value, FILE_CURRENT)) return false;
  *at = static_cast<uint64_t>(value.QuadPart);
  return true;
}

// Read up to SIZE bytes of FILE at OFFSET into BUFFER, as many reads as it takes, leaving the file
// pointer where it was; the count read, short at the end of the file. *FAILURE gets the error of a
// read that failed (0 if none).
size_t ReadAt(HANDLE file, char* buffer, size_t size, uint64_t offset, DWORD* failure) {
  *failure = 0;
  uint64_t pointer = 0;
  bool restore = PositionOf(file, &pointer);
  size_t got = 0;
  while (got < size) {
    OVERLAPPED at{};
    uint64_t where = offset + got;
    at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 20));
    DWORD part = 0;
    if (!ReadFile(file, buffer + got, want, &part, &at)) {
      DWORD err = GetLastError();
      if (err != ERROR_HANDLE_EOF) *failure = err;
      break;
    }
    if (part == 0) break;
    got += part;
  }
  if (restore) {
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(pointer);
    SetFilePointerEx(file, back, nullptr, FILE_BEGIN);
  }
  return got;
}

// Write all of BYTES to FILE, at its end when AT_END (each write, whoever else appends), else at
// its pointer. 0 or the error of the write that failed.
DWORD WriteAll(HANDLE file, std::string_view bytes, bool atEnd) {
  while (!bytes.empty()) {
    OVERLAPPED end{};
    end.Offset = 0xFFFFFFFFu;
    end.OffsetHigh = 0xFFFFFFFFu;
    DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
    DWORD put = 0;
    if (!WriteFile(file, bytes.data(), want, &put, atEnd ? &end : nullptr)) return GetLastError();
    if (put == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(put);
  }
  return 0;
}

// Make what was written to FILE reach the disk: 0 or the error (a device or pipe that keeps no
// buffers is no failure).
DWORD FlushToDisk(HANDLE file) {
  if (FlushFileBuffers(file)) return 0;
  DWORD failure = GetLastError();
  return failure == ERROR_INVALID_HANDLE || failure == ERROR_INVALID_FUNCTION ? 0 : failure;
}

// Where the text of FILE of SIZE bytes ends: at the first end-of-text mark (1Ah) in its last 128
// bytes, else at SIZE. False with *FAILURE set when the tail cannot be read.
bool TextEnd(HANDLE file, uint64_t size, uint64_t* end, DWORD* failure) {
  uint64_t tail = std::min<uint64_t>(size, 128);
  *end = size;
  if (tail == 0) return true;
  char block[128];
  size_t got = ReadAt(file, block, static_cast<size_t>(tail), size - tail, failure);
  if (*failure != 0) return false;
  const char* mark = static_cast<const char*>(std::memchr(block, EndOfText, got));
  if (mark != nullptr) *end = size - tail + static_cast<uint64_t>(mark - block);
  return true;
}

// The digest of the first LENGTH bytes of FILE (64-bit FNV-1a). With TEXT_END, the bytes end at
// the first end-of-text mark (1Ah) too, where the text reader stops, and *TEXT_END gets where they
// ended. False with *FAILURE set when they cannot all be read.
bool DigestOf(HANDLE file, uint64_t length, uint64_t* digest, DWORD* failure,
              uint64_t* textEnd = nullptr) {
  uint64_t hash = 14695981039346656037ull;
  std::vector<char> block(65536);
  uint64_t at = 0;
  while (at < length) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(length - at, block.size()));
    size_t got = ReadAt(file, block.data(), want, at, failure);
    if (got == 0) {
      if (*failure == 0) *failure = ERROR_READ_FAULT;
      return false;
    }
    if (textEnd != nullptr) {
      if (const void* mark = std::memchr(block.data(), EndOfText, got)) {
        got = static_cast<size_t>(static_cast<const char*>(mark) - block.data());
        length = at + got;
      }
    }
    for (size_t i = 0; i < got; ++i) {
      hash = (hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ull;
    }
    at += got;
  }
  if (textEnd != nullptr) *textEnd = at;
  *digest = hash;
  return true;
}

// Where the bytes after FROM that are end-of-text marks (1Ah) end, at most at LIMIT, in FILE;
// false with *FAILURE set when they cannot be read.
bool AfterMarks(HANDLE file, uint64_t from, uint64_t limit, uint64_t* after, DWORD* failure) {
  char block[512];
  while (from < limit) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(limit - from, sizeof block));
    size_t got = ReadAt(file, block, want, from, failure);
    if (got == 0) {
      if (*failure == 0) *failure = ERROR_READ_FAULT;
      return false;
    }
    for (size_t i = 0; i < got; ++i) {
      if (block[i] != EndOfText) {
        *after = from + i;
        return true;
      }
    }
    from += got;
  }
  *after = from;
  return true;
}

// The volume and index that tell one file from another.
struct FileIdentity {
  DWORD Volume = 0;
  DWORD High = 0;
  DWORD Low = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(HANDLE file, FileIdentity* identity, DWORD* links = nullptr) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  *identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  if (links != nullptr) *links = info.nNumberOfLinks;
  return true;
}

// Whether FILE is still the file at HOST: neither erased nor replaced by another file.
bool StillAtPath(HANDLE file, const std::string& host) {
  FileIdentity open;
  DWORD links = 0;
  if (!IdentityOf(file, &open, &links) || links == 0) return false;
  HANDLE named = CreateFileW(Utf16FromUtf8(host).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  FileIdentity there;
  bool same = IdentityOf(named, &there) && there == open;
  CloseHandle(named);
  return same;
}

// Copy bytes FROM..TO of FILE to the new file KEPT, written to the disk. 0 or the error of the
// failure (KEPT is then removed).
DWORD CopyTail(HANDLE file, uint64_t from, uint64_t to, const std::string& kept) {
  // Left by an erase that was cut short: only an erase, holding the lock, ever makes it.
  (void)RemoveEntry(kept);
  HANDLE out = OpenRegular(kept, GENERIC_WRITE, CREATE_NEW, true);
  if (out == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD failure = 0;
  std::vector<char> block(65536);
  while (failure == 0 && from < to) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(to - from, block.size()));
    size_t got = ReadAt(file, block.data(), want, from, &failure);
    if (got == 0) {
      if (failure == 0) failure = ERROR_READ_FAULT;
      break;
    }
    failure = WriteAll(out, std::string_view(block.data(), got), false);
    from += got;
  }
  if (failure == 0) failure = FlushToDisk(out);
  CloseHandle(out);
  if (failure != 0) (void)RemoveEntry(kept);
  return failure;
}

// Cut FILE at LENGTH and make that reach the disk: 0 or the error.
DWORD CutAt(HANDLE file, uint64_t length) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
    return GetLastError();
  }
  return FlushToDisk(file);
}

// Move bytes FROM..SIZE of FILE to its start, front to back, and cut it after them: 0 or the
// error. Each byte is read before a write reaches it, so a move cut short leaves every byte of the
// tail in the file, at its start or still in its place.
DWORD MoveToStart(HANDLE file, uint64_t from, uint64_t size) {
  std::vector<char> block(65536);
  DWORD failure = 0;
  for (uint64_t at = from; at < size;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(size - at, block.size()));
    size_t got = ReadAt(file, block.data(), want, at, &failure);
    if (got == 0) return failure != 0 ? failure : ERROR_READ_FAULT;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(at - from);
    if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) return GetLastError();
    failure = WriteAll(file, std::string_view(block.data(), got), false);
    if (failure != 0) return failure;
    at += got;
  }
  return CutAt(file, size - from);
}

// The account SID names, DOMAIN\name (the SID's string form when it has no name).
std::string AccountName(PSID sid, const std::wstring& sidText) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameLength = 256;
  DWORD domainLength = 256;
  SID_NAME_USE use{};
  if (!LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
    return Utf8FromUtf16(sidText);
  }
  std::wstring account = domainLength > 0 ? std::wstring(domain) + L"\\" + name : name;
  return Utf8FromUtf16(account);
}

// The owner of the file FILE: the string form of its SID (empty when it cannot be read), and its
// account's name in *NAME.
std::wstring OwnerOf(HANDLE file, std::string* name) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  std::wstring result;
  wchar_t* text = nullptr;
  if (owner != nullptr && ConvertSidToStringSidW(owner, &text)) {
    result = text;
    LocalFree(text);
    *name = AccountName(owner, result);
  }
  LocalFree(descriptor);
  return result;
}

// The access of the open file FILE. Windows has no permission bits: the mode is the owner's
// read and write (write without the read-only attribute), and whether another user may read the
// file is not told.
FileAccess AccessFrom(HANDLE file) {
  FileAccess access;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return access;
  access.Exists = true;
  std::wstring owner = OwnerOf(file, &access.OwnerName);
  // An owner that cannot be read (a file system without security, FAT) is the door's own.
  access.OwnedBySelf = owner.empty() || owner == Self().User || owner == Self().DefaultOwner;
  access.Owner = 0;
  bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  access.Mode = readOnly ? 0400 : 0600;
  access.Writable = !readOnly;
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
  if (error != 0 || host.empty()) return {};
  HANDLE file = OpenRegular(host, FILE_READ_ATTRIBUTES | READ_CONTROL, OPEN_EXISTING, false);
  if (file == INVALID_HANDLE_VALUE) return {};
  FileAccess access = AccessFrom(file);
  CloseHandle(file);
  return access;
}

bool DirectoryEntryExists(std::string_view path) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  return error == 0 && !host.empty();
}

bool EntryExistsAsWritten(std::string_view path) {
  return !path.empty() && AttributesOf(std::string(path)) != INVALID_FILE_ATTRIBUTES;
}

bool DirectoryWritable(std::string_view path) {
  int error = 0;
  std::string host = ResolveExisting(path.empty() ? "." : path, &error);
  if (error != 0 || !IsDirectory(host)) return false;
  // Windows answers who may write a directory only by trying: a file is made there and removed.
  wchar_t made[MAX_PATH + 1];
  if (GetTempFileNameW(Utf16FromUtf8(host).c_str(), L"cdv", 0, made) == 0) return false;
  DeleteFileW(made);
  return true;
}

bool RegularFileExists(std::string_view path) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  if (error != 0 || host.empty()) return false;
  DWORD attributes = AttributesOf(host);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::string CurrentDirectory() {
  DWORD length = GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring path(length, L'\0');
  length = GetCurrentDirectoryW(length, path.data());
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return Utf8FromUtf16(path);
}

bool ChangeDirectory(std::string_view path) {
  if (path.empty()) return true;
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  return error == 0 && IsDirectory(host) && SetCurrentDirectoryW(Utf16FromUtf8(host).c_str());
}

void CheckedReturnToDirectory(const std::string& saved, std::source_location where) {
  if (!SetCurrentDirectoryW(Utf16FromUtf8(saved).c_str())) {
    RaiseRunTimeError(DosErrorFromWin32(GetLastError(), false), where);
  }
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
  OwnerOnly security;
  if (!CreateDirectoryW(Utf16FromUtf8(host).c_str(), security.Attributes()) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    RaiseFileError(DosErrorFromWin32(GetLastError(), true), path, 0, where);
  }
  if (!IsDirectory(host)) RaiseFileError(5, path, 0, where);
}

void CheckedEraseShown(std::string_view path, const FileExtent& shown, std::source_location where) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  if (error == 2) return;
  if (error != 0) RaiseFileError(error, path, 0, where);
  // The erase acts on the file in place, through a link too: Windows neither removes nor replaces
  // a file that another copy of the door holds open (waiting for its lock, say) but only marks it
  // to go at its last close, and that copy would append its record to a file on its way out.
  HANDLE file = OpenRegular(host, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, false);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD failure = GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND) return;
    RaiseFileError(DosErrorFromWin32(failure, true), path, 0, where);
  }
  WaitForFileLock(file, true);
  DWORD failure = 0;
  uint64_t size = 0;
  uint64_t end = 0;
  uint64_t from = 0;
  bool asShown = false;
  if (!SizeOf(file, &size)) {
    failure = GetLastError();
  } else if (StillAtPath(file, host) && size >= shown.Length) {
    uint64_t digest = 0;
    if (DigestOf(file, shown.Length, &digest, &failure) && digest == shown.Digest) {
      // What was shown ended at the file's end, or at an end-of-text mark: the marks go with
      // it, and whatever follows them stays.
      asShown = TextEnd(file, size, &end, &failure) &&
                AfterMarks(file, shown.Length, size, &from, &failure);
    }
  }
  if (failure != 0) {
    CloseHandle(file);
    RaiseFileError(DosErrorFromWin32(failure, false), path, 0, where);
  }
  if (!asShown) {
    CloseHandle(file);  // not what was shown: another sysop has erased that meanwhile
    return;
  }
  // A copy left beside the file by an erase that was cut short is a tail that the file itself
  // still holds: it goes.
  std::string kept = host + ".new";
  failure = RemoveEntry(kept);
  if (failure == 0 && from >= end) {
    // Nothing but what was shown, or marks that no reader gets past: the file is emptied.
    failure = CutAt(file, 0);
  } else if (failure == 0) {
    // Another copy of the door appended while the sysop looked, or the text shown ended at a
    // mark with more after it: that stays. It is copied beside the file first and made to reach
    // the disk, then moved to the file's start, so that a crash leaves it whole in one of them.
    failure = CopyTail(file, from, size, kept);
    if (failure == 0) failure = MoveToStart(file, from, size);
    if (failure == 0) failure = RemoveEntry(kept);
  }
  CloseHandle(file);
  if (failure != 0) RaiseFileError(DosErrorFromWin32(failure, true), path, 0, where);
}

void CheckedErase(std::string_view path, std::source_location where) {
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  if (error != 0) RaiseFileError(error, path, 0, where);
  if (!DeleteFileW(Utf16FromUtf8(host).c_str())) {
    RaiseFileError(DosErrorFromWin32(GetLastError(), true), path, 0, where);
  }
}

bool ExclusiveLock::CheckedTryTake(std::string_view path, std::source_location where) {
  Release();
  int error = 0;
  std::string host = ResolveForCreate(path, &error);
  if (error != 0) RaiseFileError(error, path, 0, where);
  OwnerOnly security;
  for (int reopened = 0;; ++reopened) {
    HANDLE file = OpenRegular(host, GENERIC_READ | GENERIC_WRITE | DELETE, OPEN_ALWAYS, true,
                              security.Attributes());
    if (file == INVALID_HANDLE_VALUE) {
      RaiseFileError(DosErrorFromWin32(GetLastError(), true), path, 0, where);
    }
    bool unlockable = false;
    if (!TryFileLock(file, &unlockable) && !unlockable) {
      CloseHandle(file);
      return false;
    }
    // Taken on a file that its last holder removed meanwhile: the lock is the one at the path.
    // (A file system that keeps no locks serves without one, as the shared files do.)
    if (!unlockable && !StillAtPath(file, host) && reopened < MaxReopens) {
      CloseHandle(file);
      continue;
    }
    fd_ = FdOf(file);
    host_ = std::move(host);
    return true;
  }
}

void ExclusiveLock::Release() {
  if (fd_ < 0) return;
  HANDLE file = HandleOf(fd_);
  // Removed while still held, so that no other copy can take the lock of a file no longer there.
  if (StillAtPath(file, host_)) (void)RemoveEntry(host_);
  CloseHandle(file);
  fd_ = -1;
  host_.clear();
}

DosFile::~DosFile() {
  CloseQuietly();
}

void DosFile::CloseQuietly() {
  if (fd_ < 0) return;
  HANDLE file = HandleOf(fd_);
  // Closing quietly is for a file that is given up: what fails to go out is lost with it.
  if (mode_ != OpenMode::Read) (void)WriteAll(file, pending_, mode_ != OpenMode::Create);
  CloseHandle(file);
  fd_ = -1;
  pending_.clear();
  start_ = end_ = 0;
}

namespace {

// A shared file of customer data that the door did not make, open as FILE: refused (and closed),
// untouched, unless it is the door's user's own.
void CheckedOwnFile(HANDLE file, std::string_view path, std::source_location where) {
  std::string problem = PrivacyProblem(AccessFrom(file));
  if (problem.empty()) return;
  CloseHandle(file);
  RunTimeError refused(5, LocationOf(where), std::move(problem));
  refused.File = path;
  throw refused;
}

// A text file open as FILE to be added to that ends with the end-of-text mark is cut there, so
// that its new lines take the mark's place and readers, which stop at the mark, see them.
void CheckedCutTextEnd(HANDLE file, std::string_view path, std::source_location where) {
  uint64_t size = 0;
  uint64_t end = 0;
  DWORD failure = 0;
  bool writeFailed = false;
  if (!SizeOf(file, &size)) {
    failure = GetLastError();
  } else if (TextEnd(file, size, &end, &failure) && end < size) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(end);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
      failure = GetLastError();
      writeFailed = true;
    }
  }
  if (failure != 0) RaiseFileError(DosErrorFromWin32(failure, writeFailed), path, 0, where);
}

}  // namespace

void DosFile::CheckedOpen(std::string_view path, OpenMode mode, bool customerData,
                          std::source_location where) {
  CloseQuietly();
  int error = 0;
  std::string host =
      mode == OpenMode::Read ? ResolveExisting(path, &error) : ResolveForCreate(path, &error);
  if (error != 0) RaiseFileError(error, path, 0, where);

  if (mode == OpenMode::Read) {
    HANDLE file = OpenRegular(host, GENERIC_READ, OPEN_EXISTING, false);
    if (file == INVALID_HANDLE_VALUE) {
      RaiseFileError(DosErrorFromWin32(GetLastError(), false), path, 0, where);
    }
    Adopt(FdOf(file), mode, std::move(host), true);
    name_ = path;
    return;
  }

  // A work file (customer data made anew, or appended on its own) is the door's own: made
  // exclusively after whatever stood at its name is removed, and never opened through a reparse
  // point, so no file elsewhere is truncated or given a card number. The shared files (the orders
  // file, the log) may be a link to a regular file that the sysop made.
  bool workFile = customerData && (mode == OpenMode::Create || mode == OpenMode::Append);
  if (workFile && mode == OpenMode::Create) {
    if (DWORD failure = RemoveEntry(host)) {
      RaiseFileError(DosErrorFromWin32(failure, true), path, 0, where);
    }
  }
  OwnerOnly security;
  SECURITY_ATTRIBUTES* made = customerData ? security.Attributes() : nullptr;
  DWORD disposition = mode != OpenMode::Create ? OPEN_ALWAYS
                      : workFile               ? CREATE_NEW
                                               : CREATE_ALWAYS;
  // Append reads the file's tail too, for the end-of-text mark; a write-only file is appended
  // without that look.
  bool readable = mode != OpenMode::Create;
  HANDLE file;
  int reopened = 0;
  for (;;) {
    file = OpenRegular(host, readable ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE, disposition,
                       workFile, made);
    if (file == INVALID_HANDLE_VALUE && readable && GetLastError() == ERROR_ACCESS_DENIED) {
      readable = false;
      file = OpenRegular(host, GENERIC_WRITE, disposition, workFile, made);
    }
    if (file == INVALID_HANDLE_VALUE) {
      DWORD failure = GetLastError();
      // Not found with a creating open: the directory went away after it was found.
      RaiseFileError(failure == ERROR_FILE_NOT_FOUND ? 3 : DosErrorFromWin32(failure, true), path,
                     0, where);
    }
    if (mode != OpenMode::AppendExclusive) break;
    WaitForFileLock(file, true);
    // Erased or replaced while this copy waited: the record goes into the file there now.
    if (StillAtPath(file, host) || ++reopened == MaxReopens) break;
    CloseHandle(file);
  }
  if (mode == OpenMode::AppendExclusive && customerData) CheckedOwnFile(file, path, where);
  Adopt(FdOf(file), mode, std::move(host), true);
  name_ = path;
  readable_ = readable;
  if (readable && mode != OpenMode::Create) CheckedCutTextEnd(file, path, where);
}

bool DosFile::TryOpenForReading(std::string_view path) {
  CloseQuietly();
  int error = 0;
  std::string host = ResolveExisting(path, &error);
  if (error != 0) return false;
  HANDLE file = OpenRegular(host, GENERIC_READ, OPEN_EXISTING, false);
  if (file == INVALID_HANDLE_VALUE) return false;
  Adopt(FdOf(file), OpenMode::Read, std::move(host), true);
  name_ = path;
  return true;
}

void DosFile::CheckedOpenSnapshot(std::string_view path, std::source_location where) {
  CloseQuietly();
  HANDLE file;
  std::string host;
  int reopened = 0;
  for (;;) {
    int error = 0;
    host = ResolveExisting(path, &error);
    if (error != 0) RaiseFileError(error, path, 0, where);
    file = OpenRegular(host, GENERIC_READ, OPEN_EXISTING, false);
    if (file == INVALID_HANDLE_VALUE) {
      RaiseFileError(DosErrorFromWin32(GetLastError(), false), path, 0, where);
    }
    WaitForFileLock(file, false);
    if (StillAtPath(file, host) || ++reopened == MaxReopens) break;
    CloseHandle(file);
  }
  DWORD failure = 0;
  uint64_t size = 0;
  uint64_t end = 0;
  uint64_t digest = 0;
  // What a reader is given ends at the first end-of-text mark, wherever it stands (two files
  // joined may hold one before the last 128 bytes): only that much is what was shown.
  uint64_t shown = 0;
  if (!SizeOf(file, &size)) failure = GetLastError();
  if (failure != 0 || !TextEnd(file, size, &end, &failure) ||
      !DigestOf(file, end, &digest, &failure, &shown)) {
    CloseHandle(file);
    RaiseFileError(DosErrorFromWin32(failure, false), path, 0, where);
  }
  ReleaseFileLock(file);
  Adopt(FdOf(file), OpenMode::Read, std::move(host), true);
  name_ = path;
  extent_ = FileExtent{shown, digest};
  // The bytes after a mark stay readable, for a reader that reports them.
  unread_ = end;
}

FileExtent DosFile::CheckedExtentOf(uint64_t length, std::source_location where) {
  CheckReadable(where);
  if (length >= extent_.Length) return extent_;
  FileExtent part{length, 0};
  DWORD failure = 0;
  if (!DigestOf(HandleOf(fd_), length, &part.Digest, &failure)) {
    Raise(DosErrorFromWin32(failure, false), where);
  }
  return part;
}

std::string DosFile::CheckedReadTail(size_t count, std::source_location where) {
  CheckWritable(where);
  if (!readable_) Raise(5, where);
  FlushWrites(where);
  HANDLE file = HandleOf(fd_);
  uint64_t size = 0;
  if (!SizeOf(file, &size)) Raise(DosErrorFromWin32(GetLastError(), false), where);
  uint64_t from = size > count ? size - count : 0;
  std::string tail(static_cast<size_t>(size - from), '\0');
  DWORD failure = 0;
  tail.resize(ReadAt(file, tail.data(), tail.size(), from, &failure));
  if (failure != 0) Raise(DosErrorFromWin32(failure, false), where);
  return tail;
}

void DosFile::CheckedOpenStandardInput(std::source_location where) {
  CloseQuietly();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE own = INVALID_HANDLE_VALUE;
  if (input == nullptr || input == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &own, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    Raise(input == nullptr ? 6 : DosErrorFromWin32(GetLastError(), false), where);
  }
  Adopt(FdOf(own), OpenMode::Read, "standard input", GetFileType(own) == FILE_TYPE_DISK);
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
  DWORD got = 0;
  if (!ReadFile(HandleOf(fd_), buffer_, static_cast<DWORD>(want), &got, nullptr)) {
    DWORD failure = GetLastError();
    // The writer of a pipe has closed it: its end.
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
      eof_ = true;
    } else {
      readErrno_ = static_cast<int>(failure);
    }
    return false;
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ = got;
  readSoFar_ += end_;
  if (unread_ != UINT64_MAX) unread_ -= end_;
  return true;
}

bool DosFile::ReadFromItsStart() const {
  uint64_t at = 0;
  return fd_ >= 0 && regular_ && PositionOf(HandleOf(fd_), &at) && at == readSoFar_;
}

size_t DosFile::ReadAgainAt(uint64_t offset, char* buffer, size_t size) {
  if (fd_ < 0 || mode_ != OpenMode::Read) return 0;
  DWORD failure = 0;
  return ReadAt(HandleOf(fd_), buffer, size, offset, &failure);
}

void DosFile::RaiseReadError(std::source_location where) {
  if (readErrno_ != 0) Raise(DosErrorFromWin32(static_cast<DWORD>(readErrno_), false), where, true);
}

void DosFile::FlushWrites(std::source_location where) {
  if (pending_.empty()) return;
  DWORD failure = WriteAll(HandleOf(fd_), pending_, mode_ != OpenMode::Create);
  // What failed to go out is dropped, so that closing later does not try it again.
  pending_.clear();
  if (failure != 0) Raise(DosErrorFromWin32(failure, true), where);
}

void DosFile::CheckedClose(std::source_location where) {
  if (fd_ < 0) Raise(103, where);
  bool writing = mode_ != OpenMode::Read;
  HANDLE file = HandleOf(fd_);
  if (writing) {
    FlushWrites(where);
    // The data reaching the disk is what tells a late failure (a full disk, a network file
    // system, a failing disk) from success.
    if (DWORD failure = regular_ ? FlushToDisk(file) : 0) {
      CloseQuietly();
      Raise(DosErrorFromWin32(failure, true), where);
    }
  }
  fd_ = -1;
  start_ = end_ = 0;
  if (!CloseHandle(file)) Raise(DosErrorFromWin32(GetLastError(), writing), where);
}

}  // namespace cordavel::platform
