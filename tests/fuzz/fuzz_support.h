// What the fuzz targets that run door code share: a scratch directory that is the current one for
// the whole run, small file helpers, the checks of a sound local screen, and the running of door
// code that may end the call.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "console/renderer.h"
#include "console/video.h"
#include "fake/fake_platform.h"
#include "platform/errors.h"
#include "platform/local_display.h"
#include "temp_dir.h"
#include "terminal/ending.h"

namespace cordavel::fuzzing {

inline void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// A fresh directory, made the current one on first use and removed when the run ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    path_ = cordavel::testing::MakeTempDir("cordavel-fuzz", base);
    Require(!path_.empty());
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The scratch directory of this run, entered the first time it is asked for.
inline const ScratchDirectory& Scratch() {
  static ScratchDirectory dir;
  return dir;
}

// Write BYTES to NAME in the current directory, replacing it.
inline void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Require(out.good());
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How door code ended: 0 when it returned, the run-time error's number, or 1000 plus the exit
// reason. Anything else it throws is a fault and escapes to the fuzzer.
inline int RunDoorCode(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::RunTimeError& error) {
    Require(error.Number > 0);
    return error.Number;
  } catch (const ExitReason& reason) {
    return 1000 + reason.Reason;
  }
  return 0;
}

// The cursor, the saved cursor, the escape parameters and the bells are within their bounds.
inline void CheckScreenSound(const platform::VideoScreen& s) {
  using platform::VideoScreen;
  Require(s.CursorColumn >= 1 && s.CursorColumn <= VideoScreen::Columns);
  Require(s.CursorLine >= 1 && s.CursorLine <= VideoScreen::Lines);
  Require(s.Escape.SavedColumn >= 1 && s.Escape.SavedColumn <= VideoScreen::Columns);
  Require(s.Escape.SavedLine >= 1 && s.Escape.SavedLine <= VideoScreen::Lines);
  Require(s.Escape.Params.size() <= VideoScreen::ParamLimit);
  Require(s.PendingBells >= 0 && s.PendingBells <= VideoScreen::BellLimit);
}

// A number the door computed from a file is an ordinary one.
inline void CheckFinite(double value) {
  Require(std::isfinite(value));
}

// The bytes a sysop's terminal receives hold no escape but the renderer's own sequences (ESC [,
// digits and semicolons, a letter) and no control byte but CR, LF, BS and BEL: nothing the door
// was sent reaches the terminal unrendered.
inline void CheckTerminalBytes(std::string_view out) {
  for (size_t i = 0; i < out.size(); ++i) {
    auto b = static_cast<uint8_t>(out[i]);
    if (b == 0x1B) {
      Require(i + 1 < out.size() && out[i + 1] == '[');
      i += 2;
      while (i < out.size() && ((out[i] >= '0' && out[i] <= '9') || out[i] == ';')) ++i;
      Require(i < out.size() &&
              ((out[i] >= 'A' && out[i] <= 'Z') || (out[i] >= 'a' && out[i] <= 'z')));
      continue;
    }
    Require(b >= 0x20 || b == '\r' || b == '\n' || b == '\b' || b == '\a');
    Require(b != 0x7F && b != 0x9B);
  }
}

// A sysop's display that renders every frame, in turn for a CP437 and an ASCII terminal, and
// checks the bytes each terminal would receive.
class CheckingDisplay : public platform::LocalDisplay {
 public:
  void Refresh(platform::VideoScreen& screen) override {
    CheckScreenSound(screen);
    turn_ = !turn_;
    CheckTerminalBytes(turn_ ? cp437_.Render(screen) : ascii_.Render(screen));
    ++Frames;
  }
  long Frames = 0;

 private:
  platform::Renderer cp437_{platform::SysopCharset::Cp437};
  platform::Renderer ascii_{platform::SysopCharset::Ascii};
  bool turn_ = false;
};

// Make FAKE show its screen on a checking display.
inline CheckingDisplay& WatchScreen(cordavel::testing::FakePlatform& fake) {
  auto display = std::make_unique<CheckingDisplay>();
  CheckingDisplay& watching = *display;
  fake.display = std::move(display);
  fake.services.Display = fake.display.get();
  platform::UseServices(fake.services);
  return watching;
}

// Type the bytes of KEYS, one at each wait of the door with nothing to read; once they are all
// typed the caller types nothing more.
inline void TypeSlowly(cordavel::testing::FakePlatform& fake, std::string keys) {
  fake.OnIdle = [keys = std::move(keys),
                 next = size_t{0}](cordavel::testing::FakePlatform& f) mutable {
    if (next < keys.size() && f.line.Incoming.empty())
      f.line.Incoming.push_back(static_cast<uint8_t>(keys[next++]));
  };
}

}  // namespace cordavel::fuzzing
