// The drop-file targets' one check: loading NAME made of arbitrary bytes from the current
// directory ends in the caller's facts within their bounds, or in a run-time error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dropfile/drop_file.h"
#include "fake/fake_platform.h"
#include "fuzz_support.h"
#include "terminal/session_info.h"
#include "terminal/terminal_state.h"

namespace cordavel::fuzzing {

inline void FuzzDropFile(const char* name, const uint8_t* data, size_t size) {
  Scratch();
  std::error_code ignored;
  std::filesystem::remove("DOOR.SYS", ignored);
  std::filesystem::remove("DOOR32.SYS", ignored);
  cordavel::testing::FakePlatform fake;
  TerminalState.StatusLineOn = (size & 1) != 0;
  WriteFile(name, std::string_view(reinterpret_cast<const char*>(data), size));
  int ending = RunDoorCode([] { LoadDropFile(""); });
  Require(ending == 0 || (ending > 0 && ending < 1000));
  CheckScreenSound(fake.video);
  if (ending != 0) return;
  Require(SessionInfo.UserName.size() <= 35 && SessionInfo.BaudText.size() <= 35);
  Require(SessionInfo.UserFirstName.size() <= SessionInfo.UserName.size());
  Require(SessionInfo.Location.size() <= 255);
  Require(TerminalState.Graphics == 0 || TerminalState.Graphics == 1);
  Require(SessionInfo.CommType >= -1 && SessionInfo.CommType <= 2);
}

}  // namespace cordavel::fuzzing
