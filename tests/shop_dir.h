// A temporary shop directory for one test: made by MakeTempDir, made the current directory while
// the test runs, and removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.h"

namespace cordavel::testing {

class ShopDir {
 public:
  ShopDir() {
    path_ = MakeTempDir("cordavel-test", std::filesystem::temp_directory_path().string());
    if (path_.empty()) throw std::runtime_error("no temporary directory made");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ShopDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ShopDir(const ShopDir&) = delete;
  ShopDir& operator=(const ShopDir&) = delete;

  const std::string& Path() const { return path_; }

  // Write BYTES to NAME (relative to the shop directory), replacing it.
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The bytes of NAME, empty when it does not exist.
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }
  void MakeDir(const std::string& name) const {
    std::filesystem::create_directories(path_ + "/" + name);
  }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

// LINES joined into a text file, each line ended by END.
inline std::string TextLines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

}  // namespace cordavel::testing
