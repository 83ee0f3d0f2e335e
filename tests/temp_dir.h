// A new directory of one test's own among the temporary files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace cordavel::testing {

// A directory made for the test, BASE/NAME- and a unique ending (on Windows, in the system's
// temporary directory whatever BASE says); empty when none could be made.
inline std::string MakeTempDir(std::string_view name, const std::string& base = "/tmp") {
#ifdef _WIN32
  (void)base;
  std::string prefix = std::filesystem::temp_directory_path().string() + "\\" + std::string(name);
  for (unsigned tries = 0; tries < 1000; ++tries) {
    std::string path = prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(GetTickCount64()) + "-" + std::to_string(tries);
    std::error_code failed;
    if (std::filesystem::create_directory(path, failed)) return path;
  }
  return {};
#else
  std::string pattern = base + "/" + std::string(name) + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
#endif
}

}  // namespace cordavel::testing
