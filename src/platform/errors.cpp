/*
 * Turns a failed check into a thrown RunTimeError and system error codes into DOS numbers. Both
 * raise functions get their location from LocationOf, and the file variant fills in name and line
 * before it throws. The errno mapping throws nothing: it only returns a number.
 */
#include "platform/errors.h"

#include <cerrno>
#include <string_view>
#include <utility>

namespace cordavel::platform {

ErrorLocation LocationOf(const std::source_location& where) {
  // The file number is a 16-bit FNV-1a hash of the file's base name, stable from build to build.
  std::string_view path = where.file_name();
  auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : path) {
    // The cast stops a byte above 127 from sign-extending into the hash's upper bits.
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  ErrorLocation location;
  // Folding the halves together lets all 32 bits count: 0x811C9DC5 gives 0x811C ^ 0x9DC5 = 0x1CD9.
  location.Segment = static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
  location.Offset = static_cast<uint16_t>(where.line());
  return location;
}

RunTimeError::RunTimeError(int number, ErrorLocation location, std::string detail)
    : Number(number), Location(location), Detail(std::move(detail)) {}

void RaiseRunTimeError(int number, std::source_location where) {
  throw RunTimeError(number, LocationOf(where));
}

void RaiseFileError(int number, std::string_view file, int line, std::source_location where) {
  RunTimeError error(number, LocationOf(where));
  error.File = file;
  error.Line = line;
  throw error;
}

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
      return 5;
    case EBADF:
      return 6;
    case EROFS:
      return 150;
    case ENOSPC:
#ifdef EDQUOT  // a host without quotas has no such error
    case EDQUOT:
#endif
    case EFBIG:
      return 101;
    default:
      // WRITING matters only here: EIO gives 101 for a write, 100 for a read.
      return writing ? 101 : 100;
  }
}

}  // namespace cordavel::platform
