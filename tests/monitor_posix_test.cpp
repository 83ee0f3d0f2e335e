// The monitor on real sockets: the socket made for the door's user only and removed at the end,
// the paths it refuses, what watchers are sent, their keys as local keys, a watcher that stops
// reading, and a connection of another user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/key_decoder.h"
#include "console/video.h"
#include "monitor/monitor_protocol.h"
#include "platform/keyboard.h"
#include "platform/monitor.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "platform/waiter.h"
#include "shop_dir.h"

namespace cordavel {
namespace {

namespace monitor = platform::monitor;

// Only a guard against a hung test; no result depends on it.
constexpr int GuardMs = 10000;

// A socket bound at PATH (relative to the working directory), listening or not.
int BoundSocket(const std::string& path, bool listening) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (listening) {
    EXPECT_EQ(listen(fd, 1), 0);
  }
  return fd;
}

// A watcher's end of the socket, as a test drives it.
class TestWatcher {
 public:
  explicit TestWatcher(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TestWatcher() { close(fd_); }
  TestWatcher(const TestWatcher&) = delete;
  TestWatcher& operator=(const TestWatcher&) = delete;

  bool Connected() const { return connected_; }
  int Fd() const { return fd_; }

  // Send BYTES as typed on the watcher's terminal.
  void Type(const std::string& bytes) {
    std::string message = monitor::EncodeKeys(bytes);
    ASSERT_EQ(send(fd_, message.data(), message.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(message.size()));
  }

  // The messages that have come, waiting for at least one, serving MONITOR meanwhile; at the
  // end of the door's sending (end of file) with what came before it.
  std::vector<monitor::Message> Receive(platform::Monitor& from) {
    std::vector<monitor::Message> got;
    auto give = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
    while (got.empty() && !ended_ && std::chrono::steady_clock::now() < give) {
      from.Serve();
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 20) != 1) continue;
      char bytes[8192];
      ssize_t count = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
      if (count <= 0) {
        ended_ = count == 0;
        continue;
      }
      reader_.Feed(std::string_view(bytes, static_cast<size_t>(count)));
      monitor::Message message;
      while (reader_.Next(message)) got.push_back(message);
    }
    return got;
  }

  // Whether the door has closed its end.
  bool Ended() const { return ended_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool ended_ = false;
  monitor::Reader reader_;
};

// The screen that a frame payload shows.
platform::VideoScreen Shown(const monitor::Message& frame) {
  platform::VideoScreen screen;
  EXPECT_EQ(frame.Type, monitor::FrameType);
  EXPECT_TRUE(monitor::ApplyFrame(frame.Payload, screen));
  return screen;
}

// Ask MONITOR for keys until COUNT have come (the watchers are served meanwhile).
std::vector<uint8_t> KeysFrom(platform::Monitor& from, size_t count) {
  std::vector<uint8_t> keys;
  auto give = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
  while (keys.size() < count && std::chrono::steady_clock::now() < give) {
    from.Serve();
    while (from.KeyWaiting()) keys.push_back(from.ReadKey());
    if (keys.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return keys;
}

class MonitorPosixTest : public ::testing::Test {
 protected:
  testing::ShopDir shop;
  std::unique_ptr<platform::Monitor> monitor = platform::MakeSocketMonitor(300);
};

TEST_F(MonitorPosixTest, TheSocketIsForTheDoorsUserOnlyWhateverTheUmaskAndGoesAtTheEnd) {
  mode_t saved = umask(0);
  std::string problem = monitor->Listen("door.sock");
  umask(saved);
  ASSERT_EQ(problem, "");
  struct stat made {};
  ASSERT_EQ(lstat("door.sock", &made), 0);
  EXPECT_TRUE(S_ISSOCK(made.st_mode));
  EXPECT_EQ(made.st_mode & 07777, 0600u);
  EXPECT_NE(monitor->Listen("other.sock"), "") << "one socket per door";
  monitor->Close();
  EXPECT_FALSE(shop.Exists("door.sock"));
}

TEST_F(MonitorPosixTest, ThePathsTheMonitorRefusesAndTheDeadDoorsSocketItReplaces) {
  shop.Write("ORDERS.TXT", "an order\r\n");
  ASSERT_EQ(symlink("ORDERS.TXT", "link.sock"), 0);
  ASSERT_EQ(mkdir("NODE1", 0700), 0);
  int live = BoundSocket("live.sock", true);
  close(BoundSocket("dead.sock", false));  // a door that died and left its socket
  struct Case {
    std::string path;
    std::string problem;  // in the refusal; empty when the monitor listens there
  };
  const Case cases[] = {
      {"ORDERS.TXT", "ORDERS.TXT: exists and is not a socket"},
      {"link.sock", "link.sock: exists and is not a socket"},
      {"NODE1", "NODE1: exists and is not a socket"},
      {"live.sock", "live.sock: a running door listens there already"},
      {"missing/door.sock", "missing/door.sock: No such file or directory"},
      {std::string(120, 'x') + ".sock", "too long for a socket's path"},
      {"dead.sock", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto attempt = platform::MakeSocketMonitor();
    std::string problem = attempt->Listen(c.path);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "");
      TestWatcher watcher(c.path);
      EXPECT_TRUE(watcher.Connected()) << "the new socket listens in place of the dead one";
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
  EXPECT_EQ(shop.Read("ORDERS.TXT"), "an order\r\n");
  TestWatcher stillThere("live.sock");
  EXPECT_TRUE(stillThere.Connected()) << "a live door's socket is left alone";
  close(live);
}

TEST_F(MonitorPosixTest, AWatcherGetsTheHelloAndTheWholeScreenThenEachChange) {
  platform::VideoScreen screen;
  screen.ConsoleWrite("Reading Config File\r\n");
  monitor->Show(screen);  // the screen before the monitor listens is the one a watcher gets
  ASSERT_EQ(monitor->Listen("door.sock"), "");
  TestWatcher watcher("door.sock");
  std::vector<monitor::Message> got = watcher.Receive(*monitor);
  while (got.size() < 2) {
    auto more = watcher.Receive(*monitor);
    ASSERT_FALSE(more.empty());
    got.insert(got.end(), more.begin(), more.end());
  }
  EXPECT_EQ(got[0].Type, monitor::HelloType);
  EXPECT_TRUE(monitor::IsCurrentHello(got[0].Payload));
  EXPECT_EQ(Shown(got[1]).Text(1), screen.Text(1));
  EXPECT_EQ(monitor->Watching(), 1u);

  screen.ConsoleWrite("Reading Door.sys\a");
  monitor->Show(screen);
  got = watcher.Receive(*monitor);
  ASSERT_EQ(got.size(), 1u);
  platform::VideoScreen shown = Shown(got[0]);
  EXPECT_EQ(shown.Cells, screen.Cells);
  EXPECT_EQ(shown.CursorColumn, screen.CursorColumn);
  EXPECT_EQ(shown.PendingBells, 1);

  // An unchanged screen sends nothing; the end of the call sends the end and closes.
  screen.PendingBells = 0;
  monitor->Show(screen);
  monitor->Close();
  got = watcher.Receive(*monitor);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Type, monitor::EndType);
  watcher.Receive(*monitor);
  EXPECT_TRUE(watcher.Ended());
}

TEST_F(MonitorPosixTest, TheLastScreenReachesTheWatcherBeforeTheEnd) {
  platform::VideoScreen screen;
  ASSERT_EQ(monitor->Listen("door.sock"), "");
  TestWatcher watcher("door.sock");
  monitor->Serve();
  screen.ConsoleWrite("Normal Termination\r\n");
  // The door ends without another wait: the frame goes with the end.
  monitor->Show(screen);
  monitor->Close();
  std::vector<monitor::Message> got;
  while (!watcher.Ended()) {
    auto more = watcher.Receive(*monitor);
    got.insert(got.end(), more.begin(), more.end());
  }
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.back().Type, monitor::EndType);
  EXPECT_EQ(Shown(got[got.size() - 2]).Text(1).substr(0, 18), "Normal Termination");
}

TEST_F(MonitorPosixTest, KeysOfEveryWatcherAreTheSysopTerminalsKeys) {
  ASSERT_EQ(monitor->Listen("door.sock"), "");
  TestWatcher first("door.sock");
  TestWatcher second("door.sock");
  first.Receive(*monitor);
  second.Receive(*monitor);
  ASSERT_EQ(monitor->Watching(), 2u);

  first.Type(
      "\x1b"
      "c");  // Alt-C
  EXPECT_EQ(KeysFrom(*monitor, 2), (std::vector<uint8_t>{0, platform::scan::AltC}));
  second.Type("hi\r\x7f");  // Enter and DEL as the sysop's terminal sends them
  EXPECT_EQ(KeysFrom(*monitor, 4), (std::vector<uint8_t>{'h', 'i', 13, 8}));
  second.Type("\x1b[A");
  EXPECT_EQ(KeysFrom(*monitor, 2), (std::vector<uint8_t>{0, platform::scan::Up}));

  // A lone ESC stands alone once its wait is over, and the door's wait is told how long that is.
  first.Type("\x1b");
  monitor->Serve();
  for (int i = 0; i < 100 && monitor->PendingTimeoutMs() < 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    monitor->Serve();
  }
  EXPECT_GE(monitor->PendingTimeoutMs(), 0);
  EXPECT_LE(monitor->PendingTimeoutMs(), platform::KeyDecoder::EscapeWaitMs);
  EXPECT_EQ(KeysFrom(*monitor, 1), (std::vector<uint8_t>{27}));
}

TEST_F(MonitorPosixTest, AWatcherThatLeavesIsDropped) {
  ASSERT_EQ(monitor->Listen("door.sock"), "");
  {
    TestWatcher watcher("door.sock");
    watcher.Receive(*monitor);
    EXPECT_EQ(monitor->Watching(), 1u);
  }
  for (int i = 0; i < 100 && monitor->Watching() > 0; ++i) monitor->Serve();
  EXPECT_EQ(monitor->Watching(), 0u);
}

TEST_F(MonitorPosixTest, AWatcherThatStopsReadingIsDroppedAndTheOthersGoOn) {
  ASSERT_EQ(monitor->Listen("door.sock"), "");
  TestWatcher stalled("door.sock");
  TestWatcher reading("door.sock");
  monitor->Serve();
  ASSERT_EQ(monitor->Watching(), 2u);
  platform::VideoScreen screen;
  // Frames until the stalled one's socket is full and its frame has waited past the limit:
  // Show never waits for it.
  auto start = std::chrono::steady_clock::now();
  for (int frame = 0; monitor->Watching() == 2; ++frame) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(GuardMs));
    screen.At(1 + frame % 80, 1 + (frame / 80) % 25).Char = static_cast<uint8_t>('a' + frame % 26);
    monitor->Show(screen);
    reading.Receive(*monitor);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(monitor->Watching(), 1u);
  screen.At(1, 1).Char = '!';
  monitor->Show(screen);
  std::vector<monitor::Message> got = reading.Receive(*monitor);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(Shown(got.back()).At(1, 1).Char, '!');
}

TEST_F(MonitorPosixTest, AnotherUsersConnectionIsClosedBeforeAByteOfTheScreen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ASSERT_EQ(monitor->Listen("door.sock"), "");
  // Open the way for the other user, as a careless sysop might: the credentials still refuse.
  ASSERT_EQ(chmod(shop.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod("door.sock", 0666), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
    TestWatcher watcher("door.sock");
    if (!watcher.Connected()) _exit(4);
    char byte;
    ssize_t count = recv(watcher.Fd(), &byte, 1, 0);  // the door's close, with nothing before it
    _exit(count == 0 ? 0 : 5);
  }
  int status = 0;
  auto give = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
  while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give) {
    monitor->Serve();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(monitor->Watching(), 0u);
  TestWatcher own("door.sock");
  own.Receive(*monitor);
  EXPECT_EQ(monitor->Watching(), 1u) << "the door's own user is still let in";
}

TEST_F(MonitorPosixTest, ACrashRemovesTheSocket) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::InstallSignalHandlers();
    auto crashing = platform::MakeSocketMonitor();
    if (crashing->Listen("door.sock") != "") _exit(3);
    raise(SIGABRT);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_FALSE(shop.Exists("door.sock"));
}

TEST_F(MonitorPosixTest, TheDoorsWaitTakesInWatchersAndTheirKeys) {
  ASSERT_EQ(monitor->Listen("door.sock"), "");
  platform::VideoScreen screen;
  std::unique_ptr<platform::Waiter> waiter = platform::MakePollWaiter();
  platform::Services services;
  services.Video = &screen;
  services.Watchers = monitor.get();
  services.Wait = waiter.get();
  platform::UseServices(services);
  TestWatcher watcher("door.sock");
  // The wait ends for the new watcher (long before its limit) and has taken it in.
  for (int i = 0; i < 100 && monitor->Watching() == 0; ++i) waiter->WaitForInput(GuardMs);
  EXPECT_EQ(monitor->Watching(), 1u);
  watcher.Type("k");
  for (int i = 0; i < 100 && !monitor->KeyWaiting(); ++i) waiter->WaitForInput(GuardMs);
  ASSERT_TRUE(monitor->KeyWaiting());
  EXPECT_EQ(monitor->ReadKey(), 'k');
  static platform::Services none;
  platform::UseServices(none);
}

// A keyboard with scripted keys, for the merge of the sysop terminal's keys with the watchers'.
class ScriptedKeyboard : public platform::Keyboard {
 public:
  bool KeyWaiting() override { return !Keys.empty(); }
  uint8_t ReadKey() override {
    uint8_t key = Keys.front();
    Keys.erase(Keys.begin());
    return key;
  }
  int WaitDescriptor() const override { return -1; }
  int PendingTimeoutMs() override { return -1; }
  std::vector<uint8_t> Keys;
};

TEST_F(MonitorPosixTest, TheSysopsTerminalAndTheWatchersKeysMergeWithTwoByteKeysWhole) {
  ASSERT_EQ(monitor->Listen("door.sock"), "");
  TestWatcher watcher("door.sock");
  watcher.Receive(*monitor);
  ScriptedKeyboard own;
  auto keyboard = platform::MakeWatchedKeyboard(own, *monitor);
  watcher.Type("\x1bx");  // Alt-X from the watcher
  for (int i = 0; i < 1000 && !monitor->KeyWaiting(); ++i) monitor->Serve();
  ASSERT_TRUE(keyboard->KeyWaiting());
  std::vector<uint8_t> keys{keyboard->ReadKey()};
  // The sysop's terminal types while the watcher's key is half read: its keys wait behind the
  // scan code, and its own two-byte key then comes whole.
  own.Keys = {'a', 0, platform::scan::AltC};
  while (keyboard->KeyWaiting()) keys.push_back(keyboard->ReadKey());
  EXPECT_EQ(keys, (std::vector<uint8_t>{0, platform::scan::AltX, 'a', 0, platform::scan::AltC}));

  own.Keys = {0, platform::scan::F1};
  watcher.Type("w");
  for (int i = 0; i < 1000 && !monitor->KeyWaiting(); ++i) monitor->Serve();
  keys.clear();
  while (keyboard->KeyWaiting()) keys.push_back(keyboard->ReadKey());
  EXPECT_EQ(keys, (std::vector<uint8_t>{0, platform::scan::F1, 'w'}));
}

}  // namespace
}  // namespace cordavel
