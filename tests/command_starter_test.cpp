#include "platform/command_starter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace cordavel::testing {
namespace {

class SpawnStarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/cordavel-hook-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Wait until the command PID has ended, without collecting it.
  static void AwaitEnd(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT keeps the ended child waitable; without it nothing would be left for Reap. Only a
    // wait broken off by a signal (EINTR) is repeated, any other failure ends the loop.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_;
  std::unique_ptr<platform::CommandStarter> starter = platform::MakeSpawnStarter();
};

TEST_F(SpawnStarterTest, TheCommandGetsTheInputByteForByteAndIsCollectedOnceEnded) {
  std::string input = "Date: 3/7/1992  Time: 9:5:3\r\nName: \x81\xff\x00X\r\n\f\r\n";
  input.append(10000, 'y');
  std::string out = (dir_ / "got").string();
  // The leading blanks and the tab must separate words without becoming part of one, or tee would
  // not be found or would write to another name.
  platform::CommandStart start = starter->Start("  tee\t" + out + " ", input, {});
  ASSERT_TRUE(start.Started) << start.Why;
  EXPECT_EQ(start.InputGiven, input.size());
  AwaitEnd(start.Pid);
  EXPECT_EQ(Read("got"), input);
  EXPECT_EQ(starter->Reap(), 0u);
  // Collected: no zombie is left of it.
  EXPECT_EQ(waitpid(start.Pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(SpawnStarterTest, TheCommandGetsTheAddedVariablesInASessionOfItsOwn) {
  std::string out = (dir_ / "env").string();
  std::string script = (dir_ / "hook.sh").string();
  // Field 6 of /proc/PID/stat is the session. LEAK is a descriptor of this process without
  // close-on-exec (as the caller's socket of --line fd:N may be), which the command must not get.
  std::ofstream(script) << "#!/bin/sh\n[ -e /proc/$$/fd/$LEAK ] && L=open || L=closed\n"
                        << "echo \"$CORDAVEL_NODE $KEPT $L $(cut -d' ' -f6 /proc/$$/stat)\" > "
                        << out << "\n";
  // dup gives a copy without close-on-exec, so it would live on in the command unless the starter
  // keeps it out.
  int leak = dup(2);
  setenv("LEAK", std::to_string(leak).c_str(), 1);
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("KEPT", "yes", 1);
  // The 99 here must lose to the 7 passed to Start, while KEPT shows that other variables are
  // inherited.
  setenv("CORDAVEL_NODE", "99", 1);
  platform::CommandStart start = starter->Start(script, "", {{"CORDAVEL_NODE", "7"}});
  unsetenv("KEPT");
  unsetenv("CORDAVEL_NODE");
  unsetenv("LEAK");
  close(leak);
  ASSERT_TRUE(start.Started) << start.Why;
  AwaitEnd(start.Pid);
  (void)starter->Reap();  // collects the ended command; the count is not what is checked here
  // A session has the number of the process that leads it, so finding the command's own PID there
  // proves it began a new session.
  EXPECT_EQ(Read("env"), "7 yes closed " + std::to_string(start.Pid) + "\n");
}

TEST_F(SpawnStarterTest, TheCommandGetsEverySignalWithItsOrdinaryAction) {
  // The door ignores SIGTSTP (and SIGPIPE, SIGTTOU, SIGTTIN); a hook must not inherit that.
  std::string out = (dir_ / "ignored").string();
  std::string script = (dir_ / "hook.sh").string();
  std::ofstream(script) << "#!/bin/sh\ngrep SigIgn /proc/$$/status > " << out << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  const int ignored[] = {SIGTSTP, SIGTTOU, SIGTTIN, SIGPIPE, SIGHUP};
  struct sigaction previous[std::size(ignored)];
  for (size_t i = 0; i < std::size(ignored); ++i) sigaction(ignored[i], &ignore, &previous[i]);
  platform::CommandStart start = starter->Start(script, "", {});
  for (size_t i = 0; i < std::size(ignored); ++i) sigaction(ignored[i], &previous[i], nullptr);
  ASSERT_TRUE(start.Started) << start.Why;
  AwaitEnd(start.Pid);
  (void)starter->Reap();
  // The standard signals 1 to 31 (the C library keeps two of the real-time ones for itself).
  std::string mask = Read("ignored");
  ASSERT_TRUE(mask.starts_with("SigIgn:\t")) << mask;
  EXPECT_EQ(std::stoull(mask.substr(8), nullptr, 16) & 0x7fffffffull, 0u) << mask;
}

TEST_F(SpawnStarterTest, ACommandThatCannotStartSaysWhy) {
  struct Case {
    const char* command;
    const char* why;
  } cases[] = {
      {"/no/such/hook --flag", "No such file or directory"},
      {"no-such-hook-anywhere", "No such file or directory"},
      {"/etc/passwd", "Permission denied"},
  };
  // The second name has no slash and so needs a search; /etc/passwd exists but is not executable,
  // hence the other error.
  for (const Case& c : cases) {
    platform::CommandStart start = starter->Start(c.command, "record", {});
    EXPECT_FALSE(start.Started) << c.command;
    EXPECT_EQ(start.Why, c.why) << c.command;
  }
  EXPECT_EQ(starter->Reap(), 0u);
}

TEST_F(SpawnStarterTest, ACommandStillRunningIsLeftToRun) {
  platform::CommandStart start = starter->Start("sleep 30", "never read", {});
  ASSERT_TRUE(start.Started);
  // sleep does not read its input, yet all 10 bytes count: InputGiven tells what was handed over,
  // not what the command consumed.
  EXPECT_EQ(start.InputGiven, 10u);
  // Reap returns how many commands are still running: 1 now, 0 once the sleep has been ended and
  // collected.
  EXPECT_EQ(starter->Reap(), 1u);
  kill(start.Pid, SIGTERM);
  AwaitEnd(start.Pid);
  EXPECT_EQ(starter->Reap(), 0u);
}

}  // namespace
}  // namespace cordavel::testing
