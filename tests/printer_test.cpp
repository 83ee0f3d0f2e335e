// The printer device as a pipe to a print command, run for real on small scripts.
#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace cordavel {
namespace {

namespace fs = std::filesystem;

// An environment variable set for one test and put back afterwards.
class EnvSetting {
 public:
  // The old value is copied into saved_ at once, because the pointer from getenv may not survive a
  // later setenv. NAME itself is kept as a pointer, so it must outlive the object, as a literal
  // does.
  explicit EnvSetting(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  // An unset variable and an empty one are put back differently: no saved value removes the
  // variable, while a saved empty text is set again as empty.
  ~EnvSetting() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  void Set(const std::string& value) { setenv(name_, value.c_str(), 1); }
  void Unset() { unsetenv(name_); }
  const std::optional<std::string>& Saved() const { return saved_; }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A scratch directory of its own for each test.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cordavel-printer-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so only after this call does PATTERN hold the
    // real name. A failure here ends SetUp and googletest skips the test body.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // A shell script of BODY in the scratch directory, ready to run.
  std::string Script(const std::string& name, const std::string& body) {
    fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the script is complete before
    // anything runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path.string();
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;
  // Part of the fixture, which googletest builds anew for each test, so a setting made in one test
  // is undone before the next.
  EnvSetting printer{"CORDAVEL_PRINTER"};
};

// Binary mode keeps CR LF as it is. A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The run-time error number that ACTION ends with, 0 when it ends normally.
int ErrorOf(const std::function<void()>& action) {
  // Other exception types pass through and fail the test rather than being turned into a number.
  try {
    action();
  } catch (const platform::RunTimeError& error) {
    return error.Number;
  }
  return 0;
}

TEST_F(PrinterTest, LinesReachTheCommandInOrderEachWithCrLf) {
  // The copying script: its first argument is the file that gets what it reads.
  std::string copy = Script("copy.sh", "cat > \"$1\"");
  printer.Set(copy + " " + Path("printed"));
  // An empty line, outer blanks and a lone form feed must come through unchanged, with CR LF after
  // them like the rest.
  std::vector<std::string> lines = {"ORDER 1", "", "  John Smith  ", "\x0c"};
  for (int i = 0; i < 500; ++i)
    lines.push_back("Item line " + std::to_string(i));  // past the buffer
  std::string want;
  for (const std::string& line : lines) want += line + "\r\n";

  auto device = platform::MakePipePrinter();
  device->CheckedOpen();
  for (const std::string& line : lines) device->CheckedWriteLine(line);
  // The file is read straight after this, so the close has to wait until the command has ended.
  device->CheckedClose();
  EXPECT_EQ(ReadFile(Path("printed")), want);

  // The device opens again for the next print.
  device->CheckedOpen();
  device->CheckedWriteLine("again");
  device->CheckedClose();
  // The shell's > empties the file when the second command starts, so only the second print is
  // left.
  EXPECT_EQ(ReadFile(Path("printed")), "again\r\n");
}

TEST_F(PrinterTest, CommandWordsAreSplitOnBlanksAndNeverGivenToAShell) {
  // Takes the output file off the arguments, writes each one left on its own line, then reads its
  // input to the end so that the writer does not meet a closed pipe.
  std::string record =
      Script("record.sh", "out=$1; shift; printf '%s\\n' \"$@\" > \"$out\"; cat >/dev/null");
  std::vector<std::string> words = {
      ";touch",   Path("made1"), "$(touch", Path("made2") + ")", "`touch", Path("made3") + "`",
      "|touch",   Path("made4"), "&&touch", Path("made5"),       "$HOME",  "*",
      "'quoted'", ">x"};
  // Leading blanks, a tab, double spaces and a trailing space must add no empty words, since WANT
  // has one line per word.
  std::string setting = "  " + record + "\t" + Path("args");
  std::string want;
  for (const std::string& word : words) {
    setting += "  " + word;
    want += word + "\n";
  }
  printer.Set(setting + " ");

  auto device = platform::MakePipePrinter();
  device->CheckedOpen();
  device->CheckedWriteLine("x");
  device->CheckedClose();
  EXPECT_EQ(ReadFile(Path("args")), want);
  for (const char* made : {"made1", "made2", "made3", "made4", "made5", "x"}) {
    EXPECT_FALSE(fs::exists(Path(made))) << made << " was made by a shell";
  }
}

TEST_F(PrinterTest, WithoutASettingThePrintCommandIsLp) {
  Script("bin/lp", "cat > '" + Path("lp-printed") + "'");
  EnvSetting path("PATH");
  // The old PATH stays behind the scratch directory because the lp script still has to find cat.
  path.Set(Path("bin") + ":" + path.Saved().value_or("/usr/bin:/bin"));
  struct Case {
    const char* name;
    std::optional<std::string> setting;
  } cases[] = {{"not set", std::nullopt}, {"empty", ""}, {"only blanks", " \t "}};
  for (const auto& c : cases) {
    fs::remove(Path("lp-printed"));
    if (c.setting) {
      printer.Set(*c.setting);
    } else {
      printer.Unset();
    }
    auto device = platform::MakePipePrinter();
    device->CheckedOpen();
    device->CheckedWriteLine(c.name);
    device->CheckedClose();
    EXPECT_EQ(ReadFile(Path("lp-printed")), std::string(c.name) + "\r\n") << c.name;
  }
}

TEST_F(PrinterTest, ACommandThatFailsIsRunTimeError160) {
  enum Step { Open, Close };
  struct Case {
    const char* name;
    std::string command;
    // Open when the command cannot be started, Close when it starts but ends with a non-zero
    // status or by a signal.
    Step failsAt;
  } cases[] = {
      {"missing command", Path("no-such-printer"), Open},
      {"missing command on the path", "cordavel-no-such-printer-command", Open},
      {"not executable", Path("plain.txt"), Open},
      {"exits with 1", Script("fail.sh", "cat >/dev/null; exit 1"), Close},
      {"exits at once with 2", Script("quit.sh", "exit 2"), Close},
      {"killed", Script("killed.sh", "cat >/dev/null; kill -KILL $$"), Close},
  };
  std::ofstream(Path("plain.txt")) << "not a program\n";
  for (const auto& c : cases) {
    printer.Set(c.command);
    auto device = platform::MakePipePrinter();
    int atOpen = ErrorOf([&] { device->CheckedOpen(); });
    EXPECT_EQ(atOpen, c.failsAt == Open ? 160 : 0) << c.name;
    if (atOpen) continue;
    // An error thrown here would fail the test: even for the script that quits at once, it must
    // wait for the close.
    device->CheckedWriteLine("line");
    EXPECT_EQ(ErrorOf([&] { device->CheckedClose(); }), 160) << c.name;
  }
}

TEST_F(PrinterTest, WritingToACommandThatHasGoneIs160AndNoSignal) {
  // The door ignores SIGPIPE, but the printer must not depend on it.
  struct sigaction ordinary {
  }, previous{};
  // With the default action a SIGPIPE would end the whole test program, not just fail this test.
  ordinary.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &ordinary, &previous);
  printer.Set(Script("gone.sh", "exec 0<&-"));
  auto device = platform::MakePipePrinter();
  device->CheckedOpen();
  // More than any pipe holds: once the command is gone a write fails.
  std::string line(200, 'w');
  int error = ErrorOf([&] {
    for (int i = 0; i < 100000; ++i) device->CheckedWriteLine(line);
  });
  EXPECT_EQ(error, 160);
  // After the failure the device is closed.
  EXPECT_EQ(ErrorOf([&] { device->CheckedWriteLine("more"); }), 103);
  sigaction(SIGPIPE, &previous, nullptr);
}

// What ends the door's wait in the cases below, as an exit reason would.
struct WaitEnded {};

// Whether the process whose number the file PATH holds is still there (a zombie counts).
bool StillThere(const std::string& path) {
  std::string pid = ReadFile(path);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  return !pid.empty() && fs::exists("/proc/" + pid);
}

TEST_F(PrinterTest, ACommandThatKeepsTheDoorWaitingIsWaitedForInTheDoorsWaitAndStopped) {
  // The command never reads and never ends: neither the pipe's room nor its end ever comes.
  std::string stuck = Script("stuck.sh", "echo $$ > \"$1\"; exec sleep 30");
  printer.Set(stuck + " " + Path("pid"));
  for (bool atClose : {false, true}) {
    SCOPED_TRACE(atClose ? "waiting for the end" : "waiting for room");
    auto device = platform::MakePipePrinter();
    std::vector<platform::PrinterWait> seen;
    device->SetWaitOnce([&](int) {
      seen.push_back(device->Waits());
      throw WaitEnded{};
    });
    device->CheckedOpen();
    EXPECT_EQ(device->Waits().Fd, -1);  // nothing is waited for outside the printer's waits
    std::string line(200, 'w');
    EXPECT_THROW(
        {
          // Far more than a pipe holds: without the door's wait this would block for ever.
          for (int i = 0; !atClose && i < 100000; ++i) device->CheckedWriteLine(line);
          device->CheckedWriteLine("last");
          device->CheckedClose();
        },
        WaitEnded);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0].Fd, 0);
    EXPECT_EQ(seen[0].ForRoom, !atClose);
    // The command was killed and collected; the device is closed.
    EXPECT_FALSE(StillThere(Path("pid")));
    EXPECT_EQ(ErrorOf([&] { device->CheckedWriteLine("more"); }), 103);
  }
}

TEST_F(PrinterTest, TheCommandGetsEverySignalWithItsOrdinaryAction) {
  // The door ignores SIGTSTP and SIGPIPE; the print command must not inherit that.
  struct sigaction ignore {
  }, previousStop{}, previousPipe{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTSTP, &ignore, &previousStop);
  sigaction(SIGPIPE, &ignore, &previousPipe);
  printer.Set(Script("mask.sh", "grep SigIgn /proc/$$/status > \"$1\"; cat >/dev/null") + " " +
              Path("ignored"));
  auto device = platform::MakePipePrinter();
  device->CheckedOpen();
  device->CheckedClose();
  sigaction(SIGTSTP, &previousStop, nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
  // The standard signals 1 to 31 (the C library keeps two of the real-time ones for itself).
  std::string mask = ReadFile(Path("ignored"));
  ASSERT_TRUE(mask.starts_with("SigIgn:\t")) << mask;
  EXPECT_EQ(std::stoull(mask.substr(8), nullptr, 16) & 0x7fffffffull, 0u) << mask;
}

TEST_F(PrinterTest, UsingTheDeviceBeforeOpeningItIsError103) {
  auto device = platform::MakePipePrinter();
  EXPECT_EQ(ErrorOf([&] { device->CheckedWriteLine("x"); }), 103);
  EXPECT_EQ(ErrorOf([&] { device->CheckedClose(); }), 103);
}

TEST_F(PrinterTest, TheCommandsOwnOutputReachesNeitherStandardOutputNorError) {
  printer.Set(Script("noisy.sh",
                     "echo request accepted; echo warning >&2; cat > '" + Path("printed") + "'"));
  std::string captured = Path("captured");
  int capture = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(capture, 0);
  // Buffered text has to go out first, or it would land in the capture file once descriptors 1 and
  // 2 are redirected.
  fflush(stdout);
  fflush(stderr);
  int savedOut = dup(1), savedErr = dup(2);
  dup2(capture, 1);
  dup2(capture, 2);
  int error = ErrorOf([&] {
    auto device = platform::MakePipePrinter();
    device->CheckedOpen();
    device->CheckedWriteLine("quiet");
    device->CheckedClose();
  });
  // Put back before the checks, so that their failure messages reach the real output.
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  for (int fd : {savedOut, savedErr, capture}) close(fd);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadFile(Path("printed")), "quiet\r\n");
  EXPECT_EQ(ReadFile(captured), "");
}

TEST_F(PrinterTest, ADeviceLeftOpenIsFinishedQuietly) {
  printer.Set(Script("copy.sh", "cat > \"$1\"") + " " + Path("printed"));
  {
    auto device = platform::MakePipePrinter();
    device->CheckedOpen();
    device->CheckedWriteLine("first");
    device->CheckedWriteLine("second");
  }
  // The command has been waited for, so what it printed is complete.
  EXPECT_EQ(ReadFile(Path("printed")), "first\r\nsecond\r\n");

  printer.Set(Script("fail.sh", "exit 1"));
  auto failing = platform::MakePipePrinter();
  failing->CheckedOpen();
  failing->CheckedWriteLine("lost");
  // CheckedClose would report the exit status 1 as error 160; the destructor has to swallow it.
  EXPECT_NO_THROW(failing.reset());
}

}  // namespace
}  // namespace cordavel
