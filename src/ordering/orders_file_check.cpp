/*
 * Judges a missing orders file by its directory and an existing one by its privacy and then its
 * mode, giving one phrase or an empty string.
 */
#include "ordering/orders_file_check.h"

#include <cstdio>

#include "platform/files.h"

namespace cordavel {

namespace {

// The directory part of the DOS-style PATH (empty for a bare name: the working directory).
std::string_view DirectoryPart(std::string_view path) {
  size_t separator = path.find_last_of("\\/");
  if (separator == std::string_view::npos) return {};
  // A separator at index 0 is the root itself, so "/X" gives "/" and not the empty string that
  // means the working directory.
  return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

}  // namespace

std::string OrdersFileProblem(std::string_view path) {
  platform::FileAccess access = platform::AccessOf(path);
  if (!access.Exists) {
    // Asked before the directory test, or such an entry would pass as a missing file.
    if (platform::DirectoryEntryExists(path)) return "is no regular file: orders cannot be stored";
    if (platform::DirectoryWritable(DirectoryPart(path))) return {};
    return "is missing and its directory may not be written: orders cannot be stored";
  }
  std::string problem = platform::PrivacyProblem(access);
  if (!access.Writable) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(access.Mode));
    if (!problem.empty()) problem += "; ";
    problem += std::string("is read-only (mode ") + mode + "): orders cannot be stored in it";
  }
  return problem;
}

}  // namespace cordavel
