// A display file from arbitrary bytes, shown by ShowFile with its control codes. The first byte
// picks the pause mode (0 to 2), ANSI or plain and the status area; the caller presses Enter at
// every wait. The screen stays sound and every frame reaches the sysop's terminal rendered.
#include <cstdint>
#include <string>
#include <string_view>

#include "fake/fake_platform.h"
#include "fuzz_support.h"
#include "terminal/display_file.h"
#include "terminal/terminal_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using cordavel::fuzzing::Require;
  if (size < 1) return 0;
  cordavel::fuzzing::Scratch();
  cordavel::testing::FakePlatform fake;
  cordavel::fuzzing::CheckingDisplay& display = cordavel::fuzzing::WatchScreen(fake);
  cordavel::TerminalState.LocalMode = false;
  cordavel::TerminalState.TimeLeft = 60;
  cordavel::TerminalState.Graphics = (data[0] >> 2) & 1;
  cordavel::TerminalState.StatusLineOn = (data[0] >> 3) & 1;
  uint8_t pauseMode = data[0] % 3;
  int enters = 0;
  fake.OnIdle = [&enters](cordavel::testing::FakePlatform& f) {
    if (++enters <= 10000) f.line.Incoming.push_back('\r');
  };
  cordavel::fuzzing::WriteFile("FUZZ.ASC",
                               std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  int ending = cordavel::fuzzing::RunDoorCode(
      [pauseMode] { cordavel::ShowFile(11, pauseMode, 14, "FUZZ.ASC", ""); });
  Require(ending >= 0);
  cordavel::platform::FlushPoint();
  Require(display.Frames > 0);
  return 0;
}
