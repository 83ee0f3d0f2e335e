// Helpers shared by the tests of display files, line input, the welcome screens and the chat: a
// temporary directory of display files, the colour sequences an ANSI caller expects, and a door
// on the fake platform with a remote caller.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fake/fake_platform.h"
#include "temp_dir.h"
#include "terminal/terminal_state.h"

namespace cordavel::testing {

// A fresh directory under the system's temporary directory, removed with everything in it. Its
// path has no dot in it, so that display-file names without an extension get one.
class TempDir {
 public:
  TempDir() {
    std::string base = std::filesystem::temp_directory_path().string();
    if (base.find('.') != std::string::npos) base = "/tmp";
    path_ = MakeTempDir("cordavel-display", base);
    if (path_.empty()) ADD_FAILURE() << "no temporary directory made";
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }

  // Write BYTES into the file NAME of this directory (NAME may hold a subdirectory).
  std::string Write(const std::string& name, std::string_view bytes) const {
    std::filesystem::path file = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }

 private:
  std::string path_;
};

// The colour sequence an ANSI caller receives for each foreground colour 0..15 on black, not
// blinking.
inline const std::string OnBlack[16] = {
    "\x1b[0;0;30;40m", "\x1b[0;0;34;40m", "\x1b[0;0;32;40m", "\x1b[0;0;36;40m",
    "\x1b[0;0;31;40m", "\x1b[0;0;35;40m", "\x1b[0;0;33;40m", "\x1b[0;0;37;40m",
    "\x1b[0;1;30;40m", "\x1b[0;1;34;40m", "\x1b[0;1;32;40m", "\x1b[0;1;36;40m",
    "\x1b[0;1;31;40m", "\x1b[0;1;35;40m", "\x1b[0;1;33;40m", "\x1b[0;1;37;40m",
};

// N rub-outs as the caller sees them.
inline std::string Rubbed(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "\b \b";
  return out;
}

// TEXT with a-z turned into A-Z.
inline std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A door on the fake platform with a remote caller, plenty of time left and the minute counter
// in step with the clock, so that only what a test does shows on the line.
class DoorTest : public ::testing::Test {
 protected:
  DoorTest() {
    TerminalState.LocalMode = false;
    TerminalState.TimeLeft = 100;
    platform::DateTime now = fake.clock.Now();
    TerminalState.LastMinute = static_cast<int16_t>(now.Hour * 60 + now.Minute);
  }

  // Bytes the caller types.
  void CallerTypes(std::string_view keys) {
    for (char c : keys) fake.line.Incoming.push_back(static_cast<uint8_t>(c));
  }

  FakePlatform fake;
};

}  // namespace cordavel::testing
