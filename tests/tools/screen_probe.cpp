// Writes console bytes into the local screen and shows it as the sysop's terminal would receive
// it, so that an independent terminal emulator can check what the renderer sends.
//
//   screen_probe [--raw] [--chunk N] [--late K] [--cells FILE] [INPUT]
//
// The bytes of INPUT (or standard input) go to the console in pieces of N bytes (all at once
// without --chunk), and after each piece the frame the renderer makes is written to standard
// output (UTF-8 unless --raw). With --late K the first K frames are made but not written, and the
// renderer is then reset, as for a terminal that starts watching later. --cells writes what the
// screen holds at the end: "cursor COL LINE", the 25 lines as UTF-8, then the 25 lines of
// attributes as two hex digits per cell.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "console/renderer.h"
#include "console/video.h"
#include "text/cp437.h"

namespace {

using cordavel::platform::Cp437ToUtf8;
using cordavel::platform::Renderer;
using cordavel::platform::VideoScreen;

int Usage() {
  std::fprintf(stderr,
               "usage: screen_probe [--raw] [--chunk N] [--late K] [--cells FILE] [INPUT]\n");
  return 2;
}

// Write what SCREEN holds to PATH.
bool DumpCells(const VideoScreen& screen, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "cursor " << screen.CursorColumn << ' ' << screen.CursorLine << '\n';
  for (int line = 1; line <= VideoScreen::Lines; ++line)
    out << Cp437ToUtf8(screen.Text(line)) << '\n';
  static const char Hex[] = "0123456789abcdef";
  for (int line = 1; line <= VideoScreen::Lines; ++line) {
    for (int col = 1; col <= VideoScreen::Columns; ++col) {
      uint8_t attr = screen.At(col, line).Attr;
      out << Hex[attr >> 4] << Hex[attr & 15];
    }
    out << '\n';
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  bool utf8 = true;
  size_t chunk = 0;
  long late = 0;
  std::string cellsPath;
  std::string inputPath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--raw") {
      utf8 = false;
    } else if (arg == "--chunk" && i + 1 < argc) {
      chunk = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--late" && i + 1 < argc) {
      late = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--cells" && i + 1 < argc) {
      cellsPath = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && inputPath.empty()) {
      inputPath = arg;
    } else {
      return Usage();
    }
  }

  std::string input;
  if (inputPath.empty()) {
    input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(inputPath, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "screen_probe: cannot read %s\n", inputPath.c_str());
      return 1;
    }
    input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (chunk == 0) chunk = input.empty() ? 1 : input.size();

  VideoScreen screen;
  Renderer renderer(utf8);
  long frame = 0;
  size_t at = 0;
  do {
    screen.ConsoleWrite(std::string_view(input).substr(at, chunk));
    at += chunk;
    std::string bytes = renderer.Render(screen);
    if (++frame <= late) {
      if (frame == late) renderer.Reset();
      continue;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  } while (at < input.size());
  std::fflush(stdout);

  if (!cellsPath.empty() && !DumpCells(screen, cellsPath)) {
    std::fprintf(stderr, "screen_probe: cannot write %s\n", cellsPath.c_str());
    return 1;
  }
  return 0;
}
