#include "platform/local_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "console/renderer.h"
#include "console/video.h"

namespace cordavel::platform {
namespace {

// Everything that arrives on FD until its writers close it.
std::string ReadAll(int fd) {
  std::string got;
  char buffer[512];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return got;
    }
  }
}

// Flush and wait as the door does until DISPLAY's terminal has taken what waits for room.
void WaitUntilSent(LocalDisplay& display, VideoScreen& screen) {
  for (;;) {
    display.Refresh(screen);  // a flush point: the screen is unchanged, so it only sends
    if (display.OutputWaitDescriptor() < 0) return;
    pollfd room{display.OutputWaitDescriptor(), POLLOUT, 0};
    ASSERT_EQ(poll(&room, 1, -1), 1);
    display.TakeRoom((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0);
  }
}

// A screen of shaded cells in changing colours, so that one frame of it overfills a small
// terminal buffer, with TEXT on its first line.
void Fill(VideoScreen& screen, const std::string& text) {
  screen.ConsoleWrite("\x1b[H" + text);
  for (int i = 0; i < 22; ++i) {
    std::string line = "\r\n";
    for (int col = 0; col < 79; ++col) line += "\x1b[0;3" + std::to_string((i + col) % 8) + "m\xb1";
    screen.ConsoleWrite(line);
  }
}

TEST(TerminalDisplay, SendsEveryFrameWholeThroughASmallNonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  std::string got;
  std::thread reader([&] { got = ReadAll(fds[0]); });

  VideoScreen screen;
  Renderer reference(true);
  std::string want;
  {
    auto display = MakeTerminalDisplay(fds[1], true);
    screen.ConsoleWrite("\x1b[1;33;44m\xc9\xcd\xbb Order status\a\r\n");
    // Shaded lines: three bytes of UTF-8 a cell, so the first frame overfills the pipe.
    for (int i = 0; i < 30; ++i) {
      screen.ConsoleWrite("\x1b[0;3" + std::to_string(i % 8) + "m" + std::string(79, '\xb1') +
                          "\r\n");
    }
    VideoScreen copy = screen;
    want += reference.Render(copy);
    display->Refresh(screen);
    EXPECT_EQ(screen.PendingBells, 0);
    WaitUntilSent(*display, screen);

    screen.ConsoleWrite("\x1b[2;10Hchanged");
    copy = screen;
    want += reference.Render(copy);
    display->Refresh(screen);
    WaitUntilSent(*display, screen);
    want += reference.Leave();
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_GT(want.size(), 4096u);
  EXPECT_EQ(got, want);
}

// A terminal that takes nothing (a stalled ssh session, a suspended window: here its output is
// stopped) holds up no frame: the screens meanwhile are not drawn, the shell's own descriptor
// stays blocking, and once the terminal takes output again the frame that was going out is
// finished and the latest screen follows.
TEST(TerminalDisplay, NeverWaitsForATerminalThatTakesNothingAndCatchesUpAfter) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios modes {};
  tcgetattr(slave, &modes);
  cfmakeraw(&modes);
  tcsetattr(slave, TCSANOW, &modes);
  struct winsize size {};
  size.ws_col = 80;
  size.ws_row = 25;
  ioctl(slave, TIOCSWINSZ, &size);
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);

  VideoScreen screen;
  Renderer reference(true);
  std::string want;
  auto display = MakeTerminalDisplay(slave, true);
  Fill(screen, "screen 0");
  VideoScreen copy = screen;
  want += reference.Render(copy);
  display->Refresh(screen);  // returns at once: the terminal takes nothing
  EXPECT_GE(display->OutputWaitDescriptor(), 0);
  for (int n = 1; n <= 200; ++n) {
    Fill(screen, "screen " + std::to_string(n));
    display->Refresh(screen);
  }
  EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0) << "the shell's descriptor is left blocking";

  // The terminal takes output again, and is read.
  ASSERT_EQ(tcflow(slave, TCOON), 0);
  std::string got;
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  auto take = [&] {
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<size_t>(n));
    }
  };
  copy = screen;
  want += reference.Render(copy);
  // The door's flush points and waits, until the terminal has shown it all.
  while (got.size() < want.size()) {
    display->Refresh(screen);
    pollfd ready[2] = {{master, POLLIN, 0}, {display->OutputWaitDescriptor(), POLLOUT, 0}};
    ASSERT_GT(poll(ready, 2, -1), 0);
    if (ready[1].revents) display->TakeRoom((ready[1].revents & (POLLERR | POLLHUP)) != 0);
    take();
  }
  EXPECT_EQ(display->OutputWaitDescriptor(), -1);
  EXPECT_EQ(got, want);
  display.reset();
  close(slave);
  close(master);
}

TEST(TerminalDisplay, StopsDrawingQuietlyWhenTheTerminalGoes) {
  signal(SIGPIPE, SIG_IGN);
  int gone[2];
  ASSERT_EQ(pipe(gone), 0);
  close(gone[0]);

  VideoScreen screen;
  screen.ConsoleWrite("first");
  auto display = MakeTerminalDisplay(gone[1], false);
  display->Refresh(screen);  // the write fails: no exception, no end of the program

  // A terminal that shows up later on the same descriptor gets nothing from this display.
  int later[2];
  ASSERT_EQ(pipe(later), 0);
  ASSERT_EQ(dup2(later[1], gone[1]), gone[1]);
  close(later[1]);
  screen.ConsoleWrite(" and more");
  display->Refresh(screen);
  display.reset();
  close(gone[1]);
  EXPECT_EQ(ReadAll(later[0]), "");
  close(later[0]);
}

}  // namespace
}  // namespace cordavel::platform
