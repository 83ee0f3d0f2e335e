// Time to put a 64 KiB screen on a caller's TCP connection (localhost), through the line the
// way the door sends (each byte through the toolkit's SendByte; a flush point at the end),
// beside cat copying the same bytes to a TCP connection. The time runs from the first byte
// handed over until the client has read the last one.
// The modes telnet and utf8 send a screen of CP437 block art through the caller's filter of a
// telnet line (0xFF doubled) and of a UTF-8 caller's telnet line (every block three bytes).
// Usage: screen_write [runs] [line|outbuff|cat|telnet|utf8] [--quiet]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/line_posix.h"
#include "terminal/output.h"
#include "terminal/serial_driver.h"
#include "terminal/terminal_state.h"
#include "terminal/transmit.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t ScreenBytes = 64 * 1024;

// A screen of coloured lines, CR LF line ends, cut to 64 KiB.
std::string MakeScreen() {
  std::string screen;
  for (int line = 0; screen.size() < ScreenBytes; ++line) {
    screen += "\x1b[0;1;3" + std::to_string(line % 8) + ";40m";
    for (int col = 0; col < 78; ++col) screen += static_cast<char>('!' + (line + col) % 90);
    screen += "\r\n";
  }
  screen.resize(ScreenBytes);
  return screen;
}

// A screen of CP437 block art (full blocks, shades and 0xFF), CR LF line ends, cut to 64 KiB.
std::string MakeArtScreen() {
  static constexpr char Blocks[] = {'\xdb', '\xb1', '\xb0', '\xb2', '\xdc', '\xdf', '\xff', ' '};
  std::string screen;
  for (int line = 0; screen.size() < ScreenBytes; ++line) {
    for (int col = 0; col < 78; ++col) screen += Blocks[(line + col) % 8];
    screen += "\r\n";
  }
  screen.resize(ScreenBytes);
  return screen;
}

struct Connection {
  int server = -1;  // the door's side
  std::thread client;
  Clock::time_point allRead;
  size_t read = 0;
  size_t want = ScreenBytes;  // the bytes of the screen on the wire
};

// Connect a client to LISTENER that reads until it has the whole screen (WANT bytes).
void Connect(int listener, Connection& connection, size_t want = ScreenBytes) {
  connection.want = want;
  struct sockaddr_in address {};
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  connection.server = accept(listener, nullptr, nullptr);
  connection.client = std::thread([client, &connection] {
    std::vector<char> buffer(ScreenBytes);
    while (connection.read < connection.want) {
      ssize_t n = read(client, buffer.data(), buffer.size());
      if (n <= 0) break;
      connection.read += static_cast<size_t>(n);
    }
    connection.allRead = Clock::now();
    close(client);
  });
}

struct Run {
  double micros;
  long writes;  // -1 when not counted here
};

// The door's way: every byte through the toolkit's SendByte (which asks for the output to
// drain first on a line that follows a line speed, unless OUTBUFF is on), the display's session
// check of the carrier every 80 bytes, and one flush point at the end.
Run ThroughTheLine(int listener, const std::string& screen, bool outbuff) {
  Connection connection;
  Connect(listener, connection);
  using namespace cordavel::platform;
  auto line = MakePosixLine(ParseLineSpec("fd:" + std::to_string(connection.server)), {});
  line->Initialise(0);
  Services services;
  services.CallerLine = line.get();
  UseServices(services);
  cordavel::TerminalState.LocalMode = false;
  cordavel::TerminalState.OutputBuffered = outbuff;
  auto start = Clock::now();
  size_t column = 0;
  for (char byte : screen) {
    cordavel::SendByte(static_cast<uint8_t>(byte));
    if (++column == 80) {
      column = 0;
      cordavel::CarrierPresent();
    }
  }
  line->Flush();
  connection.client.join();
  Run run{std::chrono::duration<double, std::micro>(connection.allRead - start).count(),
          line->WriteCalls()};
  if (connection.read != ScreenBytes) std::fprintf(stderr, "short read %zu\n", connection.read);
  static Services none;
  UseServices(none);
  line.reset();
  close(connection.server);
  return run;
}

// The door's way through the caller's filter with SETTINGS (the toolkit's SendByte, a session
// check every 80 bytes, one flush point at the end).
Run ThroughTheFilter(int listener, const std::string& screen,
                     const cordavel::platform::CallerLineSettings& settings) {
  using namespace cordavel::platform;
  size_t want = 0;
  {
    auto filter = MakeCallerFilter(settings);
    std::vector<uint8_t> wire;
    filter->Opened(wire);
    for (char byte : screen) filter->ToWire(static_cast<uint8_t>(byte), wire);
    want = wire.size();
  }
  Connection connection;
  Connect(listener, connection, want);
  LineOptions options;
  options.Filter = MakeCallerFilter(settings);
  auto line =
      MakePosixLine(ParseLineSpec("fd:" + std::to_string(connection.server)), std::move(options));
  line->Initialise(0);
  Services services;
  services.CallerLine = line.get();
  UseServices(services);
  cordavel::TerminalState.LocalMode = false;
  cordavel::TerminalState.OutputBuffered = false;
  auto start = Clock::now();
  size_t column = 0;
  for (char byte : screen) {
    cordavel::SendByte(static_cast<uint8_t>(byte));
    if (++column == 80) {
      column = 0;
      cordavel::CarrierPresent();
    }
  }
  line->Flush();
  connection.client.join();
  Run run{std::chrono::duration<double, std::micro>(connection.allRead - start).count(),
          line->WriteCalls()};
  if (connection.read != want)
    std::fprintf(stderr, "short read %zu of %zu\n", connection.read, want);
  static Services none;
  UseServices(none);
  line.reset();
  close(connection.server);
  return run;
}

// cat, already started and waiting on an empty pipe, copies the screen to the connection.
Run ThroughCat(int listener, const std::string& screen) {
  Connection connection;
  Connect(listener, connection);
  int feed[2];
  if (pipe(feed) != 0) std::exit(1);
  pid_t cat = fork();
  if (cat == 0) {
    dup2(feed[0], 0);
    dup2(connection.server, 1);
    close(feed[0]);
    close(feed[1]);
    close(connection.server);
    execlp("cat", "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(feed[0]);
  close(connection.server);
  // Give cat time to start and block reading; its start-up is not part of the copy.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  auto start = Clock::now();
  size_t done = 0;
  while (done < screen.size()) {
    ssize_t n = write(feed[1], screen.data() + done, screen.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(feed[1]);
  connection.client.join();
  waitpid(cat, nullptr, 0);
  if (connection.read != ScreenBytes) std::fprintf(stderr, "short read %zu\n", connection.read);
  return {std::chrono::duration<double, std::micro>(connection.allRead - start).count(), -1};
}

void Report(const char* what, std::vector<Run> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.micros < b.micros; });
  std::printf("%-8s runs %3zu  median %8.1f us  min %8.1f us", what, runs.size(),
              runs[runs.size() / 2].micros, runs.front().micros);
  if (runs.front().writes >= 0) std::printf("  writes per screen %ld", runs.front().writes);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  std::string only = argc > 2 ? argv[2] : "";
  bool quiet = argc > 3 && std::strcmp(argv[3], "--quiet") == 0;
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0) {
    std::perror("listen");
    return 1;
  }
  std::string screen = MakeScreen();
  std::string art = MakeArtScreen();
  cordavel::platform::CallerLineSettings telnetSettings, utf8Settings;
  telnetSettings.Telnet = true;
  utf8Settings.Telnet = utf8Settings.Utf8 = utf8Settings.AnsiClear = true;
  std::vector<Run> line, outbuff, cat, telnet, utf8;
  for (int run = 0; run < runs; ++run) {
    if (only == "telnet") telnet.push_back(ThroughTheFilter(listener, art, telnetSettings));
    if (only == "utf8") utf8.push_back(ThroughTheFilter(listener, art, utf8Settings));
    if (only.empty() || only == "line") line.push_back(ThroughTheLine(listener, screen, false));
    if (only.empty() || only == "outbuff")
      outbuff.push_back(ThroughTheLine(listener, screen, true));
    if (only.empty() || only == "cat") cat.push_back(ThroughCat(listener, screen));
  }
  close(listener);
  if (quiet) return 0;
  if (!line.empty()) Report("line", line);
  if (!outbuff.empty()) Report("outbuff", outbuff);
  if (!cat.empty()) Report("cat", cat);
  if (!telnet.empty()) Report("telnet", telnet);
  if (!utf8.empty()) Report("utf8", utf8);
  return 0;
}
