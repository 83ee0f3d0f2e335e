// Whether a test can plant a symbolic link on this host: Windows lets only a privileged user or
// developer mode make one, and wine makes none.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "temp_dir.h"

namespace cordavel::testing {

// Whether a symbolic link can be made here (tried once, in a directory of its own).
inline bool CanMakeLinks() {
  static const bool can = [] {
    std::string dir = MakeTempDir("cordavel-link");
    if (dir.empty()) return false;
    std::error_code failed;
    std::filesystem::create_symlink("target", dir + "/link", failed);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return !failed;
  }();
  return can;
}

}  // namespace cordavel::testing
