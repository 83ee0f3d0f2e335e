/*
 * Runs WriteAll on real descriptors: it gives 0 once the whole text is written, or the errno value
 * that tells why it was not. A tiny non-blocking pipe makes it wait, with a thread or nobody
 * reading the other end.
 */
#include "platform/posix/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace cordavel::platform {
namespace {

// A pipe of one page that never blocks its writer.
struct SmallPipe {
  SmallPipe() {
    EXPECT_EQ(pipe(ends), 0);
    // With room for 4096 bytes, the 200000 of the first test fill the pipe again and again, while
    // 10000 with no reader run into the time limit.
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  }
  ~SmallPipe() {
    // A test that closes the read end itself sets it to -1, so it is not closed twice.
    if (ends[0] >= 0) close(ends[0]);
    close(ends[1]);
  }
  int ends[2] = {-1, -1};
};

TEST(WriteAll, WaitsOutAFullNonBlockingPipeUntilEverythingIsWritten) {
  SmallPipe pipe;
  std::string text(200000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  std::string got;
  std::thread reader([&] {
    char buffer[1000];
    while (got.size() < text.size()) {
      ssize_t n = read(pipe.ends[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  EXPECT_EQ(WriteAll(pipe.ends[1], text), 0);
  reader.join();
  EXPECT_EQ(got, text);
}

TEST(WriteAll, TellsWhyTheBytesDidNotAllGoOut) {
  {
    SmallPipe pipe;  // nobody reads it
    EXPECT_EQ(WriteAll(pipe.ends[1], std::string(10000, 'x'), 50), ETIMEDOUT);
  }
  {
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_EQ(WriteAll(full, "text"), ENOSPC);
    close(full);
  }
  {
    // The reader is gone; SIGPIPE is held back as the door's writers hold it.
    SmallPipe pipe;
    close(pipe.ends[0]);
    pipe.ends[0] = -1;
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    EXPECT_EQ(WriteAll(pipe.ends[1], "text"), EPIPE);
    struct timespec noWait {};
    // Takes the pending SIGPIPE away; left waiting, it would end the process as soon as the old
    // mask is back.
    sigtimedwait(&pipeSignal, nullptr, &noWait);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  EXPECT_EQ(WriteAll(-1, "text"), EBADF);
  EXPECT_EQ(WriteAll(-1, ""), 0);  // nothing to write is never a failure
}

}  // namespace
}  // namespace cordavel::platform
