#include "platform/posix/poll_waiter.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "fake/fake_platform.h"
#include "far_end.h"
#include "platform/platform.h"
#include "platform/posix/line_posix.h"
#include "platform/signals.h"

namespace cordavel::platform {
namespace {

using Clock = std::chrono::steady_clock;
using testing::Fd;
using testing::GuardMs;
using testing::ReadExactly;

// A single wait far longer than any test should take: a wait that ends before it was ended by
// what the test arranged, not by this limit.
constexpr int LongCapMs = 6 * GuardMs;

// A local keyboard on a pipe: the test types into the write end.
class PipeKeyboard : public Keyboard {
 public:
  PipeKeyboard() {
    int ends[2];
    if (pipe(ends) == 0) {
      read_.Reset(ends[0]);
      write_.Reset(ends[1]);
    }
  }
  bool KeyWaiting() override {
    ++Looks;
    struct pollfd p = {read_.Get(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }
  uint8_t ReadKey() override {
    uint8_t key = 0;
    return read(read_.Get(), &key, 1) == 1 ? key : 0;
  }
  int WaitDescriptor() const override { return read_.Get(); }
  int PendingTimeoutMs() override { return PendingMs; }
  void Type(char key) { ASSERT_EQ(write(write_.Get(), &key, 1), 1); }

  int PendingMs = -1;
  int Looks = 0;

 private:
  Fd read_, write_;
};

// The services a wait looks at: a real line on a socket pair, a keyboard on a pipe, and a clock
// that stands still where the test sets it.
struct WaitRig {
  explicit WaitRig(int watchMs = WaitCapMs, int longestMs = LongCapMs)
      : waiter(MakePollWaiter(watchMs, longestMs)) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
      far.Reset(pair[0]);
      near.Reset(pair[1]);
      line = MakePosixLine(ParseLineTarget("fd:" + std::to_string(pair[1])), LineOptions{});
    }
    clock.Set(2026, 12, 22, 12, 0, 0);
    services.CallerLine = line.get();
    services.LocalKeyboard = &keyboard;
    services.SystemClock = &clock;
    services.Wait = waiter.get();
    UseServices(services);
  }
  ~WaitRig() {
    static Services none;
    UseServices(none);
  }
  // Milliseconds one wait for input takes.
  long TimedWait(int maxMs) {
    auto start = Clock::now();
    waiter->WaitForInput(maxMs);
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  }

  Fd far, near;
  std::unique_ptr<PosixLine> line;
  PipeKeyboard keyboard;
  testing::FakeClock clock;
  std::unique_ptr<Waiter> waiter;
  Services services;
};

void NoOp(int) {}

// A handler for SIGUSR1 that does nothing, for the length of a test.
class QuietUserSignal {
 public:
  QuietUserSignal() {
    struct sigaction action {};
    action.sa_handler = NoOp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &old_);
  }
  ~QuietUserSignal() { sigaction(SIGUSR1, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

TEST(PollWaiter, MinutesChangeAtTheSixtiethSecond) {
  struct Case {
    int second;
    int hundredths;
    int want;
  } cases[] = {
      {0, 0, 60000}, {30, 0, 30000}, {59, 80, 200}, {59, 99, 10}, {60, 0, 10}, {60, 50, 10},
  };
  for (const Case& c : cases) {
    DateTime now;
    now.Second = c.second;
    now.Hundredths = c.hundredths;
    EXPECT_EQ(MsToNextMinute(now), c.want) << c.second << "." << c.hundredths;
  }
}

TEST(PollWaiter, WaitsNoLongerThanItsEarliestLimit) {
  struct Case {
    int maxMs;
    int toMinute;
    int pendingKeyMs;
    int watchMs;
    int want;
  } cases[] = {
      {-1, 60000, -1, 250, 250},  {-1, 200, -1, 250, 200},    {100, 60000, -1, 250, 100},
      {0, 60000, -1, 250, 0},     {-1, 60000, 30, 250, 30},   {-1, 60000, 0, 250, 0},
      {1000, 900, 800, 250, 250}, {-1, -1, -1, 250, 250},     {90, 80, 70, 250, 70},
      {50, 80, -1, 250, 50},      {-1, 60000, -1, -1, 60000}, {500, 60000, -1, -1, 500},
      {-1, -1, -1, -1, -1},       {-1, -1, 40, -1, 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WaitTimeoutMs(c.maxMs, c.toMinute, c.pendingKeyMs, c.watchMs), c.want)
        << c.maxMs << " " << c.toMinute << " " << c.pendingKeyMs << " " << c.watchMs;
  }
}

TEST(PollWaiter, WaitEndsWhenAByteOrAKeyArrives) {
  for (bool fromLine : {true, false}) {
    SCOPED_TRACE(fromLine ? "caller's byte" : "local key");
    WaitRig rig;
    ASSERT_TRUE(rig.line);
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fromLine) {
        ASSERT_EQ(write(rig.far.Get(), "k", 1), 1);
      } else {
        rig.keyboard.Type('k');
      }
    });
    long waited = rig.TimedWait(-1);
    typist.join();
    EXPECT_LT(waited, LongCapMs / 2);
    if (fromLine) {
      EXPECT_TRUE(rig.line->Status() & StatusDataWaiting);
    } else {
      EXPECT_TRUE(rig.keyboard.KeyWaiting());
    }
  }
}

TEST(PollWaiter, IdleWaitEndsByTheEarliestOfMinuteChangeTimeLimitAndPendingKey) {
  struct Case {
    const char* what;
    int second;
    int ms;
    int maxMs;
    int pendingKeyMs;
  } cases[] = {
      {"the minute changes", 59, 800, -1, -1},
      {"the caller's limit", 0, 0, 30, -1},
      {"a lone ESC becomes a key", 0, 0, -1, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaitRig rig;
    rig.clock.Set(2026, 12, 22, 12, 0, c.second);
    rig.clock.AdvanceMs(c.ms);
    rig.keyboard.PendingMs = c.pendingKeyMs;
    EXPECT_LT(rig.TimedWait(c.maxMs), LongCapMs / 2);
    EXPECT_FALSE(rig.line->Status() & StatusDataWaiting);
  }
}

TEST(PollWaiter, LineThatWakesTheWaitWhenItHangsUpIsNotWatched) {
  // A socket hangs up with an event of its own: nothing ends the wait before the longest limit.
  constexpr int longestMs = 300;
  WaitRig rig(30, longestMs);
  EXPECT_GE(rig.TimedWait(-1), longestMs);
}

TEST(PollWaiter, FlushThatFindsTheCallerGoneEndsTheWaitAtOnce) {
  // The caller hangs up while the door's output is still in the transmit buffer: the flush at
  // the start of the wait (or the pause) loses carrier and withdraws the line's descriptor.
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "pause" : "wait for input");
    WaitRig rig(30, LongCapMs);
    for (char c : std::string("Hit any key")) rig.line->Transmit(static_cast<uint8_t>(c));
    rig.far.Reset();
    auto start = Clock::now();
    if (pause) {
      rig.waiter->Pause(LongCapMs);
    } else {
      rig.waiter->WaitForInput(-1);
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(took.count(), LongCapMs / 2);
    EXPECT_FALSE(rig.line->Status() & StatusCarrier);
  }
}

TEST(PollWaiter, APauseEndsWhenTheCallerHangsUp) {
  WaitRig rig(30, LongCapMs);
  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rig.far.Reset();
  });
  auto start = Clock::now();
  rig.waiter->Pause(LongCapMs);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  caller.join();
  EXPECT_LT(took.count(), LongCapMs / 2);
  EXPECT_FALSE(rig.line->Status() & StatusCarrier);
}

TEST(PollWaiter, OutputWaitingForRoomGoesOutAsTheCallerReads) {
  // The caller does not read at first: flushes leave the rest in the line's buffer, and no
  // flush or wait blocks. Then the caller reads, and each wait is woken by the room it makes.
  WaitRig rig(30, LongCapMs);
  int small = 4096;
  setsockopt(rig.far.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(rig.near.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string screen;
  auto start = Clock::now();
  while (rig.line->RoomInOutput() && screen.size() < 10'000'000) {
    char c = static_cast<char>('a' + screen.size() % 26);
    screen.push_back(c);
    rig.line->Transmit(static_cast<uint8_t>(c));
  }
  ASSERT_FALSE(rig.line->RoomInOutput());
  ASSERT_GE(rig.line->OutputWaitDescriptor(), 0);
  rig.line->Flush();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
            LongCapMs / 2);
  std::string got;
  std::thread caller([&] {
    char buffer[65536];
    while (got.size() < screen.size()) {
      ssize_t n = read(rig.far.Get(), buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  int waits = 0;
  while (rig.line->OutputWaitDescriptor() >= 0 && waits < 100000) {
    rig.waiter->WaitForInput(-1);
    ++waits;
  }
  caller.join();
  EXPECT_EQ(got, screen);
  EXPECT_TRUE(rig.line->RoomInOutput());
}

TEST(PollWaiter, AWaitForRoomThatTheFlushPointMakesEndsAtOnce) {
  // The caller has read all that reached the socket when the wait begins: its flush point sends
  // the rest of the line's buffer, and no descriptor is left that would end the wait.
  WaitRig rig;
  std::string screen;
  while (rig.line->RoomInOutput() && screen.size() < 100'000'000) {
    char c = static_cast<char>('a' + screen.size() % 26);
    screen.push_back(c);
    rig.line->Transmit(static_cast<uint8_t>(c));
  }
  ASSERT_FALSE(rig.line->RoomInOutput());
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = recv(rig.far.Get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
    got.append(buffer, static_cast<size_t>(n));
  ASSERT_LT(got.size(), screen.size());
  EXPECT_LT(rig.TimedWait(-1), GuardMs);
  EXPECT_TRUE(rig.line->RoomInOutput());
  for (ssize_t n; (n = recv(rig.far.Get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
    got.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(got, screen);
}

TEST(PollWaiter, LineOfUnknownKindIsWatched) {
  testing::FakeLine fake;
  WaitRig rig(30, LongCapMs);
  rig.services.CallerLine = &fake;
  EXPECT_LT(rig.TimedWait(-1), LongCapMs / 2);
}

TEST(PollWaiter, HangUpBeforeTheWaitEndsItAtOnce) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallSignalHandlers();
    raise(SIGHUP);
    // Nothing else would end this wait.
    WaitRig rig(-1, -1);
    rig.waiter->WaitForInput(-1);
    _exit(0);
  }
  auto start = Clock::now();
  int status = 0;
  pid_t ended = 0;
  while (ended == 0 && Clock::now() - start < std::chrono::milliseconds(LongCapMs / 2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ended = waitpid(child, &status, WNOHANG);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the wait went on after the hang-up";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PollWaiter, SignalEndsTheWait) {
  QuietUserSignal quiet;
  WaitRig rig;
  std::atomic<bool> done = false;
  pthread_t waiting = pthread_self();
  // Signalled until it returns, so that a signal landing just before the wait starts is no race.
  std::thread signaller([&] {
    while (!done) {
      pthread_kill(waiting, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  long waited = rig.TimedWait(-1);
  done = true;
  signaller.join();
  EXPECT_LT(waited, LongCapMs / 2);
}

TEST(PollWaiter, WaitAndPauseAreFlushPoints) {
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "pause" : "wait");
    WaitRig rig;
    for (char c : std::string("menu> ")) rig.line->Transmit(static_cast<uint8_t>(c));
    ASSERT_TRUE(testing::NothingToRead(rig.far.Get()));
    if (pause) {
      rig.waiter->Pause(1);
    } else {
      rig.waiter->WaitForInput(0);
    }
    EXPECT_EQ(ReadExactly(rig.far.Get(), 6), "menu> ");
  }
}

TEST(PollWaiter, WaitTakesInWhatWokeItSoNoDescriptorStaysReady) {
  // The door may leave the line unread (a local call): a hang-up, or more bytes than the line
  // holds, must stop being offered to the wait.
  struct Case {
    const char* what;
    bool hangUp;
    size_t bytes;
  } cases[] = {
      {"hang-up", true, 0},
      {"bytes nobody reads", false, 3 * ReceiveBufferSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaitRig rig;
    if (c.bytes) {
      std::string flood(c.bytes, 'f');
      ASSERT_EQ(write(rig.far.Get(), flood.data(), flood.size()),
                static_cast<ssize_t>(flood.size()));
    }
    if (c.hangUp) rig.far.Reset();
    for (int wait = 0; wait < 10 && rig.line->WaitDescriptor() >= 0; ++wait) rig.TimedWait(-1);
    EXPECT_EQ(rig.line->WaitDescriptor(), -1);
    EXPECT_EQ(static_cast<bool>(rig.line->Status() & StatusCarrier), !c.hangUp);
  }
}

TEST(PollWaiter, LocalKeyboardIsAskedToTakeInWhatWokeTheWait) {
  WaitRig rig;
  rig.keyboard.Type('a');
  rig.TimedWait(-1);
  EXPECT_EQ(rig.keyboard.Looks, 1);
}

TEST(PollWaiter, PauseSleepsItsWholeTimeThroughSignals) {
  QuietUserSignal quiet;
  WaitRig rig;
  std::atomic<bool> done = false;
  pthread_t pausing = pthread_self();
  std::thread signaller([&] {
    while (!done) {
      pthread_kill(pausing, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto start = Clock::now();
  rig.waiter->Pause(100);
  auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  done = true;
  signaller.join();
  EXPECT_GE(slept.count(), 100);
}

TEST(PollWaiter, HangUpSignalEndsAPause) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  Fd readyRead(ready[0]), readyWrite(ready[1]);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallSignalHandlers();
    auto waiter = MakePollWaiter(WaitCapMs, -1);
    char go = 'g';
    if (write(ready[1], &go, 1) != 1) _exit(2);
    waiter->Pause(LongCapMs);
    _exit(HangupRequested() ? 0 : 1);
  }
  readyWrite.Reset();
  ASSERT_EQ(ReadExactly(readyRead.Get(), 1), "g");
  auto start = Clock::now();
  int status = 0;
  pid_t ended = 0;
  while (ended == 0 && Clock::now() - start < std::chrono::milliseconds(LongCapMs / 2)) {
    kill(child, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ended = waitpid(child, &status, WNOHANG);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the pause slept through the hang-up";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace cordavel::platform
