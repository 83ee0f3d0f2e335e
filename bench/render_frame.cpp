// Time the renderer's work for one frame of the sysop's terminal (one flush point), for frames
// that change nothing, one cell (a key echoed), one line scrolled in, and every cell (the end of
// a long display file, which scrolls the whole screen before the flush comes), in UTF-8 and in
// CP437. Prints the median and the fastest time of a frame and the bytes it makes.
// Usage: render_frame [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/renderer.h"
#include "console/video.h"

namespace {

using Clock = std::chrono::steady_clock;
using cordavel::platform::Renderer;
using cordavel::platform::SysopCharset;
using cordavel::platform::VideoScreen;

// Line N of a display file in colour, with box-drawing characters around its text.
std::string FileLine(int n) {
  std::string line = "\x1b[1;3" + std::to_string(1 + n % 7) + "m\xba ";
  char text[64];
  std::snprintf(text, sizeof text, "%04d catalogue line of the big screen ", n);
  line += text;
  line += "\x1b[0;36m\xb0\xb1\xb2\xdb";
  while (line.size() < 80) line += '\xc4';
  return line + "\r\n";
}

struct Result {
  double medianUs;
  double bestUs;
  size_t bytes;
};

// Time FRAMES frames; CHANGE brings the screen to the next frame before each is rendered.
template <typename Change>
Result TimeFrames(SysopCharset charset, int frames, Change change) {
  VideoScreen screen;
  Renderer renderer(charset);
  renderer.SetWindow(80, 25);
  for (int n = 0; n < 30; ++n) screen.ConsoleWrite(FileLine(n));
  (void)renderer.Render(screen);
  std::vector<double> times;
  size_t bytes = 0;
  for (int frame = 0; frame < frames; ++frame) {
    change(screen, frame);
    auto start = Clock::now();
    std::string out = renderer.Render(screen);
    auto took = Clock::now() - start;
    times.push_back(std::chrono::duration<double, std::micro>(took).count());
    bytes += out.size();
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), bytes / static_cast<size_t>(frames)};
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (frames < 1) frames = 1;
  struct Charset {
    const char* name;
    SysopCharset charset;
  } charsets[] = {{"utf-8", SysopCharset::Utf8}, {"cp437", SysopCharset::Cp437}};
  std::printf("%-7s %-28s %12s %12s %10s\n", "charset", "frame", "median us", "best us", "bytes");
  for (const Charset& c : charsets) {
    auto print = [&c](const char* what, Result r) {
      std::printf("%-7s %-28s %12.2f %12.2f %10zu\n", c.name, what, r.medianUs, r.bestUs, r.bytes);
    };
    print("nothing changed", TimeFrames(c.charset, frames, [](VideoScreen&, int) {}));
    print("one key echoed", TimeFrames(c.charset, frames, [](VideoScreen& screen, int frame) {
            screen.ConsoleWrite(std::string(1, static_cast<char>('a' + frame % 26)));
            if (screen.CursorColumn == VideoScreen::Columns) screen.ConsoleWrite("\r");
          }));
    print("one line scrolled in", TimeFrames(c.charset, frames, [](VideoScreen& screen, int frame) {
            screen.ConsoleWrite(FileLine(100 + frame));
          }));
    print("every cell (a long file)",
          TimeFrames(c.charset, frames, [](VideoScreen& screen, int frame) {
            for (int n = 0; n < 25; ++n) screen.ConsoleWrite(FileLine(frame * 25 + n));
          }));
  }
  return 0;
}
