// The local keyboard on a real pseudo-terminal: raw mode, the keys as the door reads them, and
// the terminal's modes put back on every way out.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/signals.h"

namespace cordavel {
namespace {

namespace scan = platform::scan;

// Only a guard against a hung test; no result depends on it.
constexpr int GuardMs = 10000;

// A pseudo-terminal pair, closed at the end of the test.
struct Pty {
  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) master = slave = -1;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master = -1;
  int slave = -1;
};

bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct termios ModesOf(int fd) {
  struct termios modes {};
  EXPECT_EQ(tcgetattr(fd, &modes), 0);
  return modes;
}

// Read keys the way the door's wait does: block on the descriptor, no longer than a pending
// ESC's wait, until STOP is read (kept), COUNT keys have come or the terminal has gone.
std::vector<int> ReadKeys(platform::Keyboard& keyboard, size_t count, int stop = -1) {
  std::vector<int> keys;
  auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
  while (keys.size() < count && std::chrono::steady_clock::now() < guard) {
    if (keyboard.KeyWaiting()) {
      keys.push_back(keyboard.ReadKey());
      if (keys.back() == stop) break;
      continue;
    }
    int timeout = keyboard.PendingTimeoutMs();
    if (timeout < 0 && keyboard.WaitDescriptor() < 0) break;  // nothing more can come
    if (timeout < 0) timeout = 100;
    struct pollfd ready {};
    ready.fd = keyboard.WaitDescriptor();
    ready.events = POLLIN;
    if (poll(&ready, ready.fd >= 0 ? 1 : 0, timeout) > 0) keyboard.TakeIn();
  }
  return keys;
}

// Block until the terminal on FD has bytes to read, leaving them there.
void WaitUntilReadable(int fd) {
  struct pollfd ready {};
  ready.fd = fd;
  ready.events = POLLIN;
  ASSERT_EQ(poll(&ready, 1, GuardMs), 1);
}

// A monotonic clock that stands still until the test moves it.
int64_t standingNs = 0;
int64_t StandingClock() {
  return standingNs;
}

std::string Show(const std::vector<int>& keys) {
  std::string text;
  for (int key : keys) text += std::to_string(key) + " ";
  return text;
}

TEST(TerminalKeyboard, KeysTypedOnTheTerminalArriveAsBiosKeys) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  auto keyboard = platform::MakeTerminalKeyboard(pty.slave);
  EXPECT_EQ(keyboard->WaitDescriptor(), pty.slave);
  EXPECT_FALSE(keyboard->KeyWaiting());

  // A paste longer than the keyboard holds at once, with a key sequence across a read's end.
  std::string paste;
  std::vector<int> pasteKeys;
  for (int i = 0; i < 1500; ++i) {
    char letter = static_cast<char>('a' + i % 26);
    paste += letter;
    pasteKeys.push_back(letter);
    if (i % 251 == 250) {
      paste += "\x1b[6~";
      pasteKeys.insert(pasteKeys.end(), {0, scan::PgDn});
    }
  }
  // Each case is followed by ^A, which ends it: a byte leaked from a sequence would show.
  constexpr int End = 1;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> want;
  } cases[] = {
      {"Alt-C", "\033c", {0, scan::AltC}},
      {"Alt-X", "\x1bx", {0, scan::AltX}},
      {"F1", "\x1bOP", {0, scan::F1}},
      {"F7", "\x1b[18~", {0, scan::F1 + 6}},
      {"arrows",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {0, scan::Up, 0, scan::Down, 0, scan::Right, 0, scan::Left}},
      {"End", "\x1b[F", {0, scan::End}},
      {"PgDn", "\x1b[6~", {0, scan::PgDn}},
      {"DEL", "\x7f", {8}},
      {"Enter", "\r", {13}},
      {"^C and ^S are keys", "\x03\x13", {3, 19}},
      {"unknown sequence", "\x1b[99~", {}},
      {"plain text", "Order 2", {'O', 'r', 'd', 'e', 'r', ' ', '2'}},
      {"long paste", paste, pasteKeys},
  };
  for (const auto& c : cases) {
    pty.Type(c.bytes + char(End));
    std::vector<int> want = c.want;
    want.push_back(End);
    EXPECT_EQ(Show(ReadKeys(*keyboard, want.size() + 8, End)), Show(want)) << c.name;
  }

  // Nothing typed was echoed back to the terminal.
  struct pollfd echo {};
  echo.fd = pty.master;
  echo.events = POLLIN;
  EXPECT_EQ(poll(&echo, 1, 0), 0);
}

TEST(TerminalKeyboard, LoneEscBecomesAKeyAfterItsWait) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  auto keyboard = platform::MakeTerminalKeyboard(pty.slave);
  pty.Type("\x1b");
  // Wait until the ESC has been read and is waiting for what might follow it.
  auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
  while (std::chrono::steady_clock::now() < guard) {
    ASSERT_FALSE(keyboard->KeyWaiting());
    if (keyboard->PendingTimeoutMs() >= 0) break;
    struct pollfd ready {};
    ready.fd = pty.slave;
    ready.events = POLLIN;
    poll(&ready, 1, 100);
  }
  int pending = keyboard->PendingTimeoutMs();
  EXPECT_GE(pending, 0);
  EXPECT_LE(pending, 50);
  EXPECT_EQ(Show(ReadKeys(*keyboard, 1)), Show({27}));
  EXPECT_EQ(keyboard->PendingTimeoutMs(), -1);
}

TEST(TerminalKeyboard, AQuietTerminalIsAskedAgainOnlyAfterAMillisecond) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  standingNs = 5'000'000'000;
  auto keyboard = platform::MakeTerminalKeyboard(pty.slave, StandingClock);
  EXPECT_FALSE(keyboard->KeyWaiting());
  pty.Type("a");
  WaitUntilReadable(pty.slave);
  // Within the millisecond the terminal is taken to be as quiet as it was found.
  EXPECT_FALSE(keyboard->KeyWaiting());
  standingNs += 999'999;
  EXPECT_FALSE(keyboard->KeyWaiting());
  standingNs += 1;
  ASSERT_TRUE(keyboard->KeyWaiting());
  EXPECT_EQ(keyboard->ReadKey(), 'a');
  EXPECT_FALSE(keyboard->KeyWaiting());
}

TEST(TerminalKeyboard, AWaitThatFindsTheTerminalReadyAndAnUnfinishedKeyAreReadAtOnce) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  standingNs = 7'000'000'000;
  auto keyboard = platform::MakeTerminalKeyboard(pty.slave, StandingClock);
  EXPECT_FALSE(keyboard->KeyWaiting());
  pty.Type("q");
  WaitUntilReadable(pty.slave);
  EXPECT_FALSE(keyboard->KeyWaiting());
  keyboard->TakeIn();
  ASSERT_TRUE(keyboard->KeyWaiting());
  EXPECT_EQ(keyboard->ReadKey(), 'q');

  // Alt-X whose letter comes after its ESC: the rest of a key is looked for at every ask.
  pty.Type("\x1b");
  WaitUntilReadable(pty.slave);
  keyboard->TakeIn();
  EXPECT_FALSE(keyboard->KeyWaiting());
  EXPECT_GE(keyboard->PendingTimeoutMs(), 0);
  pty.Type("x");
  WaitUntilReadable(pty.slave);
  ASSERT_TRUE(keyboard->KeyWaiting());
  EXPECT_EQ(keyboard->ReadKey(), 0);
  EXPECT_EQ(keyboard->ReadKey(), scan::AltX);
}

TEST(TerminalKeyboard, RawModeIsSetAndThenPutBack) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  struct termios before = ModesOf(pty.slave);
  {
    auto keyboard = platform::MakeTerminalKeyboard(pty.slave);
    struct termios raw = ModesOf(pty.slave);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON), 0u);
    EXPECT_EQ(raw.c_oflag, before.c_oflag);  // output processing is left as it was
    EXPECT_FALSE(SameModes(raw, before));
  }
  EXPECT_TRUE(SameModes(ModesOf(pty.slave), before));
}

TEST(TerminalKeyboard, HungUpTerminalGivesNoMoreKeys) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  auto keyboard = platform::MakeTerminalKeyboard(pty.slave);
  close(pty.master);
  pty.master = -1;
  ReadKeys(*keyboard, 100);  // whatever was left, then the hang-up
  EXPECT_EQ(keyboard->WaitDescriptor(), -1);
  EXPECT_FALSE(keyboard->KeyWaiting());
  EXPECT_EQ(keyboard->PendingTimeoutMs(), -1);
}

TEST(NoKeyboard, NeverHasAKeyNorADescriptor) {
  auto keyboard = platform::MakeNoKeyboard();
  EXPECT_FALSE(keyboard->KeyWaiting());
  EXPECT_EQ(keyboard->WaitDescriptor(), -1);
  EXPECT_EQ(keyboard->PendingTimeoutMs(), -1);
}

// Kept reachable, never destroyed: the child ends with its keyboard still in raw mode.
platform::Keyboard* keptKeyboard = nullptr;

TEST(TerminalKeyboard, EveryWayOutOfTheDoorPutsTheTerminalBack) {
  enum class Ending { Segv, Abort, Bus, ExitAfterHangup };
  struct Case {
    const char* name;
    Ending ending;
    int signal;  // the signal the child dies of, 0 when it exits
  } cases[] = {
      {"segmentation fault", Ending::Segv, SIGSEGV},
      {"abort", Ending::Abort, SIGABRT},
      {"bus error", Ending::Bus, SIGBUS},
      {"SIGTERM then exit", Ending::ExitAfterHangup, 0},
  };
  for (const auto& c : cases) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    struct termios before = ModesOf(pty.slave);
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit noCore {};
      setrlimit(RLIMIT_CORE, &noCore);
      sigset_t term;
      sigemptyset(&term);
      sigaddset(&term, SIGTERM);
      sigprocmask(SIG_BLOCK, &term, nullptr);
      platform::InstallSignalHandlers();
      keptKeyboard = platform::MakeTerminalKeyboard(pty.slave).release();
      char byte = 'r';
      if (write(ready[1], &byte, 1) != 1) _exit(90);
      if (c.ending == Ending::ExitAfterHangup) {
        sigset_t none;
        sigemptyset(&none);
        while (!platform::HangupRequested()) sigsuspend(&none);
        std::exit(0);
      }
      if (read(go[0], &byte, 1) != 1) _exit(91);
      if (c.ending == Ending::Abort) std::abort();
      raise(c.signal);
      _exit(92);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << c.name;
    EXPECT_EQ(ModesOf(pty.slave).c_lflag & ICANON, 0u) << c.name << ": raw mode was not set";
    if (c.ending == Ending::ExitAfterHangup) {
      kill(child, SIGTERM);
    } else {
      ASSERT_EQ(write(go[1], "g", 1), 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.name << " " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " " << status;
    }
    EXPECT_TRUE(SameModes(ModesOf(pty.slave), before)) << c.name;
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  }
}

}  // namespace
}  // namespace cordavel
