#include "platform/local_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/renderer.h"
#include "platform/video.h"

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

    screen.ConsoleWrite("\x1b[2;10Hchanged");
    copy = screen;
    want += reference.Render(copy);
    display->Refresh(screen);
    want += reference.Leave();
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_GT(want.size(), 4096u);
  EXPECT_EQ(got, want);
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
