#include "platform/files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "file_mode.h"
#include "held_lock.h"
#include "platform/errors.h"
#include "temp_dir.h"

namespace cordavel::platform {
namespace {

namespace fs = std::filesystem;
using cordavel::testing::HeldLock;
using cordavel::testing::LockTableReadable;

// The exit status of a child that could not set up what the case needs.
constexpr int SetupFailed = 77;

// The run-time error number that BODY raises, 0 when it raises none.
int ErrorOf(const std::function<void()>& body) {
  // Only RunTimeError becomes a number; another kind of exception passes through to whoever
  // called, which is the test itself or the catch in InChild.
  try {
    body();
  } catch (const RunTimeError& error) {
    return error.Number;
  }
  return 0;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// What a test needs of POSIX alone: child processes, mounts, user namespaces (the tests that take
// them are POSIX's: permission bits, FIFOs and devices, resource limits, read-only mounts).
#ifndef _WIN32
// Run BODY in a child process (for changes to the process that must not reach the test runner);
// its result is the child's exit status.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int result = SetupFailed + 1;
    try {
      result = body();
    } catch (...) {
    }
    _exit(result);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Mount flags that a read-only remount must keep (a user namespace may not drop them).
unsigned long KeptMountFlags(const std::string& path) {
  // statvfs reports ST_ bits while mount takes MS_ bits, so the flags are translated one by one
  // and not passed on as they are. When statvfs fails nothing is kept, and the remount shows
  // whether that was acceptable.
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return 0;
  unsigned long flags = 0;
  if (info.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (info.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (info.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (info.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (info.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (info.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return flags;
}

bool WriteProcFile(const char* path, const std::string& text) {
  // The kernel accepts a uid or gid map in a single write, so the text goes out in one call and a
  // short count is a failure, not a reason to write the rest.
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Make DIR read-only in a mount namespace of the calling (child) process only.
bool MakeReadOnlyMount(const std::string& dir) {
  if (geteuid() != 0) {
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  } else if (unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, dir.c_str(), nullptr,
               MS_REMOUNT | MS_BIND | MS_RDONLY | KeptMountFlags(dir), nullptr) == 0;
}
#endif  // _WIN32

// Every test works in its own fresh directory, which is also the current directory.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = cordavel::testing::MakeTempDir("cordavel-files", fs::temp_directory_path().string());
    ASSERT_FALSE(dir_.empty());
    saved_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::current_path(saved_, ignored);
    for (auto it = fs::recursive_directory_iterator(dir_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored)) fs::permissions(it->path(), fs::perms::owner_all, ignored);
    }
    fs::remove_all(dir_, ignored);
  }

  // Gives the host path with exactly the spelling passed in, for setting up and checking; the code
  // under test gets the DOS spellings.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // A missing file reads as an empty string. A test for a file that must be gone therefore uses
  // fs::exists, not this.
  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Names come back with their spelling on disk, so a create that made a second file differing
  // only in case shows up as an extra entry. The set makes the comparison independent of directory
  // order.
  std::set<std::string> Entries(const std::string& sub = "") const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / sub)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // Missing parent directories are made first. A failed ASSERT leaves just this helper: the test
  // is marked as failed but carries on with its next statement.
  void Make(const std::string& name, const std::string& text = "") {
    fs::create_directories((dir_ / name).parent_path());
    ASSERT_TRUE(WriteText(Path(name), text));
  }

  // Make NAME private to its owner, as the orders file must be for an order to go in.
  void MakePrivate(const std::string& name, const std::string& text = "") {
    Make(name, text);
    fs::permissions(Path(name), fs::perms(0600));
  }

  fs::path dir_;
  fs::path saved_;
};

#ifndef _WIN32  // permission bits (tests/win32/files_win32_test.cpp for Windows)
TEST_F(FilesTest, AnExclusiveLockIsHeldByOneHolderAndItsFileGoesWithIt) {
  {
    ExclusiveLock lock;
    ASSERT_TRUE(lock.CheckedTryTake("node.lock"));
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(fs::status(Path("node.lock")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    HeldLock other(Path("node.lock"), /*wait=*/false);
    EXPECT_FALSE(other.Held());
    ExclusiveLock second;
    EXPECT_FALSE(second.CheckedTryTake("NODE.LOCK"));  // the same file, found by its DOS name
    lock.Release();
    EXPECT_FALSE(fs::exists(Path("node.lock")));
    EXPECT_TRUE(second.CheckedTryTake("node.lock"));
  }
  // Let go at the holder's end; a file left by a holder that died is taken as it stands.
  EXPECT_FALSE(fs::exists(Path("node.lock")));
  Make("left.lock", "left by a killed door");
  ExclusiveLock lock;
  EXPECT_TRUE(lock.CheckedTryTake("left.lock"));
}
#endif  // _WIN32

#ifndef _WIN32  // a link planted
TEST_F(FilesTest, AnExclusiveLockHeldElsewhereIsRefusedAndItsFileKept) {
  Make("node.lock", "held");
  HeldLock running(Path("node.lock"));
  ASSERT_TRUE(running.Held());
  ExclusiveLock lock;
  EXPECT_FALSE(lock.CheckedTryTake("node.lock"));
  EXPECT_FALSE(lock.Held());
  EXPECT_EQ(Contents("node.lock"), "held");
  // A link where the lock file belongs is never followed.
  Make("target", "the sysop's file");
  fs::create_symlink(Path("target"), Path("link.lock"));
  EXPECT_EQ(ErrorOf([&] { (void)lock.CheckedTryTake("link.lock"); }), 5);
  EXPECT_EQ(Contents("target"), "the sysop's file");
  EXPECT_EQ(ErrorOf([&] { (void)lock.CheckedTryTake("nowhere/node.lock"); }), 3);
}
#endif  // _WIN32

TEST_F(FilesTest, FailedOpensGiveTheirDosErrorNumbers) {
  Make("plain.txt", "x\r\n");
  fs::create_directory(dir_ / "Sub");
  struct Case {
    const char* path;
    OpenMode mode;
    int want;
  } cases[] = {
      {"missing.txt", OpenMode::Read, 2},
      {"nodir\\missing.txt", OpenMode::Read, 3},
      {"nodir\\missing.txt", OpenMode::Create, 3},
      {"nodir/missing.txt", OpenMode::Append, 3},
      {"Sub\\nodir\\x.txt", OpenMode::Create, 3},
      {"plain.txt\\x.txt", OpenMode::Read, 3},  // a file where a directory should be
      {"plain.txt\\x.txt", OpenMode::Create, 3},
      {"Sub", OpenMode::Read, 5},  // a directory opened as a file
      {"SUB", OpenMode::Create, 5},
      {"sub\\", OpenMode::Append, 5},
      {"plain.txt\\", OpenMode::Read, 3},  // a trailing separator names a directory
      {"PLAIN.TXT\\", OpenMode::Read, 3},
      {"newdir\\", OpenMode::Create, 3},
      {"C:\\DOOR\\plain.txt", OpenMode::Read, 3},
#ifndef _WIN32  // a drive names nothing here
      {"C:plain.txt", OpenMode::Read, 3},
      {"c:\\plain.txt", OpenMode::Create, 3},
      {"D:plain.txt", OpenMode::Append, 3},
#endif
      {"", OpenMode::Read, 2},
      {"", OpenMode::Create, 3},
  };
  for (const auto& c : cases) {
    DosFile file;
    EXPECT_EQ(ErrorOf([&] { file.CheckedOpen(c.path, c.mode); }), c.want)
        << '"' << c.path << "\" mode " << static_cast<int>(c.mode);
    EXPECT_FALSE(file.IsOpen()) << c.path;
  }
}

#ifndef _WIN32  // permission bits, another user
TEST_F(FilesTest, WritingAReadOnlyFileOrDirectoryIsAccessDenied) {
  Make("readonly.txt", "keep\r\n");
  Make("secret.txt", "x\r\n");
  fs::create_directory(dir_ / "locked");
  ASSERT_EQ(chmod(Path("readonly.txt").c_str(), 0444), 0);
  ASSERT_EQ(chmod(Path("secret.txt").c_str(), 0000), 0);
  ASSERT_EQ(chmod(Path("locked").c_str(), 0555), 0);
  struct Case {
    const char* path;
    OpenMode mode;
  } cases[] = {
      {"readonly.txt", OpenMode::Create},
      {"READONLY.TXT", OpenMode::Append},
      {"secret.txt", OpenMode::Read},
      {"locked\\new.txt", OpenMode::Create},
  };
  // Permissions do not stop root: then the cases run in a child that has become "nobody".
  bool asNobody = geteuid() == 0;
  if (asNobody) {
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  for (const auto& c : cases) {
    int got = InChild([&] {
      if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
        return SetupFailed;
      }
      DosFile file;
      return ErrorOf([&] { file.CheckedOpen(c.path, c.mode); });
    });
    if (got == SetupFailed) {
      GTEST_SKIP() << "running as root and cannot switch to user nobody";
    }
    EXPECT_EQ(got, 5) << c.path;
  }
  EXPECT_EQ(Contents("readonly.txt"), "keep\r\n");
  EXPECT_FALSE(fs::exists(dir_ / "locked" / "new.txt"));
}

// What is planted at a file's name before the door opens it.
enum class Planted { LinkToOutside, LinkToZero, Fifo, Directory };

const char* PlantedName(Planted planted) {
  switch (planted) {
    case Planted::LinkToOutside:
      return "a symlink to a file outside";
    case Planted::LinkToZero:
      return "a symlink to /dev/zero";
    case Planted::Fifo:
      return "a FIFO";
    case Planted::Directory:
      return "a directory";
  }
  return "?";
}
#endif  // _WIN32

#ifndef _WIN32  // links, FIFOs and devices
TEST_F(FilesTest, PlantedEntriesAreNeverWrittenThroughNorReadForEver) {
  // OUTSIDE stands for a file of somebody else's (root's 0644 file, say).
  struct Case {
    Planted planted;
    std::string name;
    std::function<void(const std::string&)> open;  // the open (and write) the door makes
    int wantError;  // 0: the open goes ahead on a file of the door's own
  };
  auto createWork = [](const std::string& name) {
    DosFile f;
    f.CheckedOpen(name, OpenMode::Create, true);
    f.CheckedWriteLine("Card Number: 4111111111111111");
    f.CheckedClose();
  };
  auto appendWork = [](const std::string& name) {
    DosFile f;
    f.CheckedOpen(name, OpenMode::Append, true);
    f.CheckedWriteLine("  1  Lantern");
    f.CheckedClose();
  };
  auto appendOrders = [](const std::string& name) {
    DosFile f;
    f.CheckedOpen(name, OpenMode::AppendExclusive, true);
    (void)f.CheckedReadTail(1024);  // read as the order record reads it, under the lock
    f.CheckedWriteLine("Card Number: 4111111111111111");
    f.CheckedClose();
  };
  auto appendLog = [](const std::string& name) {
    DosFile f;
    f.CheckedOpen(name, OpenMode::AppendExclusive);
    f.CheckedWriteLine("Run-time error occurred");
    f.CheckedClose();
  };
  auto readOrders = [](const std::string& name) {
    DosFile f;
    f.CheckedOpen(name, OpenMode::Read);
    while (!f.AtEnd()) (void)f.CheckedReadLine();
  };
  auto snapshotOrders = [](const std::string& name) {
    DosFile f;
    f.CheckedOpenSnapshot(name);
    while (!f.AtEnd()) (void)f.CheckedReadLine();
  };
  std::vector<Case> cases;
  for (Planted planted :
       {Planted::LinkToOutside, Planted::LinkToZero, Planted::Fifo, Planted::Directory}) {
    // A work file is made anew: whatever stood at its name is removed, never written through
    // (a directory cannot be removed that way).
    int work = planted == Planted::Directory ? 5 : 0;
    for (const char* name : {"WORK.DAT", "CURRENT.DAT", "THEWORK.DAT"}) {
      cases.push_back({planted, name, createWork, work});
    }
    // A work file is only appended while it is the door's own regular file.
    cases.push_back({planted, "WORK.DAT", appendWork, 5});
    // The orders file may be the sysop's link to a regular file; nothing else. An order goes
    // only into a file private to the door's user, and the file outside may be read by others.
    int shared = planted == Planted::LinkToOutside ? 0 : 5;
    cases.push_back({planted, "ORDERS.TXT", appendOrders, 5});
    cases.push_back({planted, "ORDERS.TXT", readOrders, shared});
    cases.push_back({planted, "ORDERS.TXT", snapshotOrders, shared});
    cases.push_back({planted, "CORDAVEL.LOG", appendLog, shared});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::string trace =
        c.name + " as " + PlantedName(c.planted) + " (case " + std::to_string(i) + ")";
    SCOPED_TRACE(trace);
    std::error_code ignored;
    fs::remove_all(Path(c.name), ignored);
    fs::remove(Path("outside"), ignored);
    ASSERT_TRUE(WriteText(Path("outside"), "somebody else's\r\n"));
    ASSERT_EQ(chmod(Path("outside").c_str(), 0644), 0);
    switch (c.planted) {
      case Planted::LinkToOutside:
        fs::create_symlink(Path("outside"), Path(c.name));
        break;
      case Planted::LinkToZero:
        fs::create_symlink("/dev/zero", Path(c.name));
        break;
      case Planted::Fifo:
        ASSERT_EQ(mkfifo(Path(c.name).c_str(), 0600), 0);
        break;
      case Planted::Directory:
        fs::create_directory(Path(c.name));
        break;
    }
    // In a child with an alarm: an open that hangs, or a read that never ends, fails the case.
    int got = InChild([&] {
      alarm(5);
      return ErrorOf([&] { c.open(c.name); });
    });
    EXPECT_EQ(got, c.wantError);
    struct stat st {};
    ASSERT_EQ(stat(Path("outside").c_str(), &st), 0);
    bool sysopsLink = c.planted == Planted::LinkToOutside && c.wantError == 0 &&
                      (c.name == "ORDERS.TXT" || c.name == "CORDAVEL.LOG");
    if (!sysopsLink) {
      EXPECT_EQ(Contents("outside"), "somebody else's\r\n");
      EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    struct stat entry {};
    ASSERT_EQ(lstat(Path(c.name).c_str(), &entry), 0);
    if (c.wantError == 0 && !sysopsLink) {
      EXPECT_TRUE(S_ISREG(entry.st_mode)) << "the door's own file stands at the name";
      EXPECT_EQ(entry.st_mode & 0777, 0600u);
    }
  }
}
#endif  // _WIN32

#ifndef _WIN32  // a file size limit
TEST_F(FilesTest, AFullDiskIsADiskWriteError) {
  // A file-size limit of 16 bytes stands for the full disk (the door's files must be regular
  // files, so /dev/full is no longer one); in a child, which ignores the limit's signal.
  int got = InChild([] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {16, 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return SetupFailed;
    int faults = 0;
    // A short line waits in the buffer: the failure shows when the file is closed.
    DosFile small;
    small.CheckedOpen("small.txt", OpenMode::Create);
    if (ErrorOf([&] { small.CheckedWriteLine("one order that does not fit"); }) != 0) faults |= 1;
    int closeLine = __LINE__ + 2;
    try {
      small.CheckedClose();
      faults |= 2;
    } catch (const RunTimeError& error) {
      if (error.Number != 101) faults |= 4;
      if (error.Location.Offset != closeLine) faults |= 8;  // the close, not the gathered write
    }
    // More than a buffer's worth fails at the write itself.
    DosFile large;
    large.CheckedOpen("large.txt", OpenMode::Append);
    if (ErrorOf([&] { large.CheckedWrite(std::string(5000, 'x')); }) != 101) faults |= 16;
    // A file closed by its destructor with unwritten data stays quiet.
    try {
      DosFile dropped;
      dropped.CheckedOpen("dropped.txt", OpenMode::Create);
      dropped.CheckedWriteLine("lost, and more than the sixteen bytes");
    } catch (...) {
      faults |= 32;
    }
    return faults;
  });
  if (got == SetupFailed) {
    GTEST_SKIP() << "cannot lower the file-size limit";
  }
  EXPECT_EQ(got, 0);
}
#endif  // _WIN32

#ifndef _WIN32  // a read-only mount
TEST_F(FilesTest, AReadOnlyFileSystemIsWriteProtected) {
  Make("ro/orders.txt", "first\r\n");
  std::string roDir = Path("ro");
  struct Case {
    const char* name;
    std::function<void()> body;
  } cases[] = {
      {"create new",
       [] {
         DosFile f;
         f.CheckedOpen("ro\\WORK.DAT", OpenMode::Create);
       }},
      {"replace",
       [] {
         DosFile f;
         f.CheckedOpen("RO\\ORDERS.TXT", OpenMode::Create);
       }},
      {"append",
       [] {
         DosFile f;
         f.CheckedOpen("ro\\ORDERS.TXT", OpenMode::Append, true);
       }},
      {"erase", [] { CheckedErase("ro\\orders.txt"); }},
  };
  for (const auto& c : cases) {
    int got = InChild([&] { return MakeReadOnlyMount(roDir) ? ErrorOf(c.body) : SetupFailed; });
    if (got == SetupFailed) {
      GTEST_SKIP() << "no read-only mount can be made here";
    }
    EXPECT_EQ(got, 150) << c.name;
  }
  EXPECT_EQ(Contents("ro/orders.txt"), "first\r\n");
}
#endif  // _WIN32

#ifndef _WIN32  // a descriptor limit
TEST_F(FilesTest, RunningOutOfDescriptorsIsTooManyOpenFiles) {
  Make("a.txt", "x\r\n");
  // The name as written opens directly; the other spelling needs a directory listing first.
  for (const char* name : {"a.txt", "A.TXT"}) {
    int got = InChild([name] {
      // The same steps once beforehand let the undefined-behaviour checker learn the types
      // involved while it can still open files (its type check needs a descriptor).
      for (const char* warmUp : {name, "missing.txt"}) {
        auto file = std::make_unique<DosFile>();
        ErrorOf([&] { file->CheckedOpen(warmUp, OpenMode::Read); });
      }
      struct rlimit limit {};
      if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return SetupFailed;
      limit.rlim_cur = 32;
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return SetupFailed;
      std::vector<std::unique_ptr<DosFile>> open;
      for (int i = 0; i < 64; ++i) {
        open.push_back(std::make_unique<DosFile>());
        int error = ErrorOf([&] { open.back()->CheckedOpen(name, OpenMode::Read); });
        if (error != 0) return error;
      }
      return 0;
    });
    if (got == SetupFailed) {
      GTEST_SKIP() << "cannot lower the descriptor limit";
    }
    EXPECT_EQ(got, 4) << name;
  }
}
#endif  // _WIN32

#ifndef _WIN32  // /proc/self/mem
TEST_F(FilesTest, AFailedReadIsADiskReadError) {
  // Reading this process's memory at offset 0 fails with an I/O error: a real failed read.
  DosFile probe;
  if (!probe.TryOpenForReading("/proc/self/mem")) {
    GTEST_SKIP() << "no /proc/self/mem";
  }
  probe.CheckedClose();
  // Each read is made only for the error it raises.
  struct Case {
    const char* name;
    std::function<void(DosFile&)> read;
  } cases[] = {
      {"line", [](DosFile& f) { (void)f.CheckedReadLine(); }},
      {"number", [](DosFile& f) { (void)f.CheckedReadNumber(); }},
      {"end test", [](DosFile& f) { (void)f.AtEnd(); }},
      {"record",
       [](DosFile& f) {
         char record[67];
         (void)f.CheckedReadBytes(record, sizeof record);
       }},
  };
  for (const auto& c : cases) {
    DosFile file;
    file.CheckedOpen("/proc/self/mem", OpenMode::Read);
    EXPECT_EQ(ErrorOf([&] { c.read(file); }), 100) << c.name;
  }
}
#endif  // _WIN32

#ifndef _WIN32  // names that differ only in case
TEST_F(FilesTest, FindsNamesIgnoringCaseComponentByComponent) {
  Make("Srv/Bbs/Text/menu.ans", "MENU\r\n");
  std::string absolute = dir_.string() + "\\SRV\\BBS\\TEXT\\MENU.ANS";
  const char* paths[] = {
      "Srv/Bbs/Text/menu.ans",
      "SRV\\BBS\\TEXT\\MENU.ANS",
      "srv/bbs/text/menu.ans",
      "sRv\\bBs/TeXt\\Menu.Ans",
      "SRV\\\\BBS\\TEXT\\MENU.ANS",
      ".\\SRV\\..\\srv\\BBS\\TEXT\\MENU.ANS",
      absolute.c_str(),
  };
  for (const char* path : paths) {
    int error = -1;
    std::string host = ResolveExisting(path, &error);
    EXPECT_EQ(error, 0) << path;
    EXPECT_TRUE(host.ends_with("Srv/Bbs/Text/menu.ans")) << path << " -> " << host;
    DosFile file;
    ASSERT_TRUE(file.TryOpenForReading(path)) << path;
    EXPECT_EQ(file.CheckedReadLine(), "MENU") << path;
  }
  int error = -1;
  EXPECT_EQ(ResolveExisting("SRV\\BBS\\TEXT\\MENU.ASC", &error), "");
  EXPECT_EQ(error, 2);
  EXPECT_EQ(ResolveExisting("SRV\\BBX\\TEXT\\MENU.ANS", &error), "");
  EXPECT_EQ(error, 3);
}
#endif  // _WIN32

#ifndef _WIN32  // names that differ only in case
TEST_F(FilesTest, PrefersTheNameAsWrittenAndThenAFixedChoice) {
  Make("DATA.TXT", "upper\r\n");
  Make("Data.txt", "mixed\r\n");
  Make("Logs", "a file\r\n");  // a file whose name matches a directory ignoring case
  Make("LOGS/today.txt", "in the directory\r\n");
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"DATA.TXT", "upper"},
      {"Data.txt", "mixed"},
      {"data.txt", "upper"},  // no exact match: the first in byte order
      {"Logs\\today.txt", "in the directory"},
      {"Logs", "a file"},
      {"logs\\TODAY.TXT", "in the directory"},
  };
  for (const auto& c : cases) {
    DosFile file;
    file.CheckedOpen(c.path, OpenMode::Read);
    EXPECT_EQ(file.CheckedReadLine(), c.want) << c.path;
  }
}
#endif  // _WIN32

#ifndef _WIN32  // names that differ only in case
TEST_F(FilesTest, CreatedFilesKeepAnExistingSpelling) {
  Make("Catalog.dat", "old\r\n");
  Make("text/readme.txt", "");
  {
    DosFile file;
    file.CheckedOpen("CATALOG.DAT", OpenMode::Create);
    file.CheckedWriteLine("new");
    file.CheckedClose();
  }
  {
    DosFile file;
    file.CheckedOpen("catalog.dat", OpenMode::Append);
    file.CheckedWriteLine("more");
    file.CheckedClose();
  }
  {
    DosFile file;
    file.CheckedOpen("TEXT\\WORK.DAT", OpenMode::Create);
    file.CheckedWriteLine("item");
    file.CheckedClose();
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"Catalog.dat", "text"}));
  EXPECT_EQ(Contents("Catalog.dat"), "new\r\nmore\r\n");
  EXPECT_EQ(Entries("text"), (std::set<std::string>{"WORK.DAT", "readme.txt"}));
  EXPECT_EQ(Contents("text/WORK.DAT"), "item\r\n");
}
#endif  // _WIN32

#ifndef _WIN32  // permission bits and the umask
TEST_F(FilesTest, CustomerDataFilesAreReadableByTheirOwnerOnly) {
  Make("kept.txt", "x\r\n");
  Make("replaced.dat", "x\r\n");
  ASSERT_EQ(chmod(Path("kept.txt").c_str(), 0640), 0);
  ASSERT_EQ(chmod(Path("replaced.dat").c_str(), 0644), 0);
  struct Case {
    const char* name;
    OpenMode mode;
    bool customerData;
    mode_t want;
  } cases[] = {
      {"WORK.DAT", OpenMode::Create, true, 0600},
      {"ORDERS.TXT", OpenMode::Append, true, 0600},
      {"LIST.TXT", OpenMode::Create, false, 0666},
      {"CORDAVEL.LOG", OpenMode::Append, false, 0666},
      {"KEPT.TXT", OpenMode::Append, true, 0640},      // an appended file keeps its mode
      {"REPLACED.DAT", OpenMode::Create, true, 0600},  // a replaced one gets new customer data
  };
  mode_t savedMask = umask(0);  // so that the modes seen are the ones asked for
  for (const auto& c : cases) {
    DosFile file;
    file.CheckedOpen(c.name, c.mode, c.customerData);
    file.CheckedWriteLine("card 4111");
    file.CheckedClose();
    int error = -1;
    struct stat st {};
    ASSERT_EQ(stat(ResolveExisting(c.name, &error).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.want) << c.name;
  }
  umask(savedMask);
}
#endif  // _WIN32

TEST(PrivacyProblem, NamesTheOwnerByIdOrByNameAndTheBitsForOthers) {
  auto access = [](bool own, uint32_t owner, const char* name, uint32_t mode) {
    FileAccess a;
    a.Exists = true;
    a.OwnedBySelf = own;
    a.Owner = owner;
    a.OwnerName = name;
    a.Mode = mode;
    return a;
  };
  const std::string others =
      "lets other users read the card numbers stored in it (chmod 600 makes it private)";
  const std::string notOurs =
      ", not to the door's user: that user can read and change the card numbers stored in it";
  EXPECT_EQ(PrivacyProblem(FileAccess{}), "");
  EXPECT_EQ(PrivacyProblem(access(true, 1000, "", 0600)), "");
  EXPECT_EQ(PrivacyProblem(access(true, 1000, "", 0640)), "mode 0640 " + others);
  EXPECT_EQ(PrivacyProblem(access(false, 65534, "", 0600)),
            "belongs to user 65534 (mode 0600)" + notOurs);
  // A Windows owner is an account, named as Windows names it.
  EXPECT_EQ(PrivacyProblem(access(false, 0, "BBS\\sysop", 0600)),
            "belongs to BBS\\sysop" + notOurs);
}

TEST_F(FilesTest, WritesLinesWithCrLfInOrderPastTheBuffer) {
  std::string want;
  {
    DosFile file;
    file.CheckedOpen("ORDERS.TXT", OpenMode::Create);
    file.CheckedWriteLine("one");
    file.CheckedWriteLine("");
    // CheckedWrite adds no line end, so the first "order line" has to follow "raw" directly.
    file.CheckedWrite("raw");
    want = "one\r\n\r\nraw";
    // The 2000 lines come to 32,890 bytes, many times a buffer's worth, so a part lost, doubled or
    // out of order at a flush would show in the comparison.
    for (int i = 0; i < 2000; ++i) {
      std::string line = "order line " + std::to_string(i);
      file.CheckedWriteLine(line);
      want += line + "\r\n";
    }
    file.CheckedClose();
  }
  EXPECT_EQ(Contents("ORDERS.TXT"), want);
}

TEST_F(FilesTest, AppendingGoesInPlaceOfAnEndOfTextMark) {
  // The last 128 bytes are searched for 1Ah and the file is cut at the first one found: "a", CR
  // LF, 1Ah, "junk", 1Ah loses its last six bytes before "b" is added. With 200 characters after
  // it, a mark stands 201 bytes from the end, lies outside the search and stays as data.
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"plain end", "a\r\n", "a\r\nb\r\n"},
      {"empty file", "", "b\r\n"},
      {"mark at the end", "a\r\n\x1A", "a\r\nb\r\n"},
      {"first mark of the tail", "a\r\n\x1Ajunk\x1A", "a\r\nb\r\n"},
      {"mark before the last 128 bytes stays", "x\x1A" + std::string(200, 'y'),
       "x\x1A" + std::string(200, 'y') + "b\r\n"},
  };
  for (const auto& c : cases) {
    Make("log.txt", c.before);
    DosFile file;
    file.CheckedOpen("LOG.TXT", OpenMode::Append);
    file.CheckedWriteLine("b");
    file.CheckedClose();
    EXPECT_EQ(Contents("log.txt"), c.after) << c.name;
  }
}

TEST_F(FilesTest, ReadsLinesAndNumbersAcrossBufferRefills) {
  // A CR as the buffer's last byte and its LF as the next buffer's first.
  Make("long.txt", std::string(4095, 'x') + "\r\nnext\r\n");
  DosFile file;
  file.CheckedOpen("long.txt", OpenMode::Read);
  // A line gives at most 255 characters and the rest of it is dropped: of the 4095 the other 3840
  // are skipped, and the next read gives "next" and not more of the same line.
  EXPECT_EQ(file.CheckedReadLine(), std::string(255, 'x'));
  EXPECT_EQ(file.CheckedReadLine(), "next");
  EXPECT_TRUE(file.AtEnd());
  // Reading past the end is no error: a line comes back empty, and a number, as at the end of this
  // test, comes back as 0.
  EXPECT_EQ(file.CheckedReadLine(), "");
  file.CheckedClose();

  std::string numbers;
  // The text after a number is skipped with the rest of its line. The file is 18,390 bytes long,
  // so the numbers cross several refills, and halves are exact in binary, which allows the
  // comparison with ==.
  for (int i = 0; i < 1500; ++i) numbers += std::to_string(i) + ".5 note\r\n";
  Make("numbers.dat", numbers + "\x1A");
  file.CheckedOpen("NUMBERS.DAT", OpenMode::Read);
  for (int i = 0; i < 1500; ++i) ASSERT_EQ(file.CheckedReadNumber(), i + 0.5) << i;
  // The 1Ah counts as the end of the text, so the end is reported although one byte is left in the
  // file.
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(file.CheckedReadNumber(), 0);
}

TEST_F(FilesTest, ReadsNumbersWithTheirErrors) {
  // A blank ends the number, so "0.06 tax" is read as 0.06. In "6%" the sign touches the digit,
  // and the whole is refused and not read as 6.
  Make("config.cfg", "0.06 tax\r\n6%\r\n");
  DosFile file;
  file.CheckedOpen("config.cfg", OpenMode::Read);
  EXPECT_EQ(file.CheckedReadNumber(), 0.06);
  EXPECT_EQ(ErrorOf([&] { (void)file.CheckedReadNumber(); }), 106);
}

TEST_F(FilesTest, ReadsFilesWithLoneLineFeeds) {
  // LF alone and CR LF both end a line here. Reading the number 4.5 also takes its line end, so
  // the next line read is "last" and not an empty one, and a last line without an end still
  // counts.
  Make("DOOR.SYS", "COM1:\n19200\r\nline3\n4.5\nlast");
  DosFile file;
  file.CheckedOpen("door.sys", OpenMode::Read);
  EXPECT_EQ(file.CheckedReadLine(), "COM1:");
  EXPECT_EQ(file.CheckedReadLine(), "19200");
  EXPECT_EQ(file.CheckedReadLine(), "line3");
  EXPECT_EQ(file.CheckedReadNumber(), 4.5);
  EXPECT_EQ(file.CheckedReadLine(), "last");
  EXPECT_TRUE(file.AtEnd());
}

TEST_F(FilesTest, TakesAUtf8TextInCp437AndAnyOtherAsStored) {
  // "Creme Brulee Torch -- Cafe Edition" with its accents and an em dash, in UTF-8 and in CP437.
  const std::string name =
      "Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9"
      "e Torch \xE2\x80\x94 Caf\xC3\xA9";
  const std::string cp437 =
      "Cr\x8Ame Br\x96l\x82"
      "e Torch ? Caf\x82";
  struct Case {
    const char* name;
    std::string text;
    bool utf8Text;  // whether the reader takes UTF-8
    std::vector<std::string> want;
    bool wantUtf8;
    std::vector<int> wantUnconvertedLines;
  } cases[] = {
      {"a UTF-8 line, after ASCII lines and a number",
       "Plain\r\n12.5 \xE2\x82\xAC note\r\n" + name + "\r\n",
       true,
       {"Plain", "", cp437},
       true,
       {3}},
      {"a byte-order mark is left out", "\xEF\xBB\xBF" + name + "\r\n", true, {cp437}, true, {1}},
      {"CP437 letters read as stored",
       "Caf\x82\r\n\x90t\x82\r\n",
       true,
       {"Caf\x82", "\x90t\x82"},
       false,
       {}},
      // A block and a shade are well-formed UTF-8 (U+06F1), but of no character shop text holds.
      {"CP437 art that is well-formed UTF-8",
       "\xDB\xB1\xDB\xB1\r\n",
       true,
       {"\xDB\xB1\xDB\xB1"},
       false,
       {}},
      // One malformed byte anywhere makes the whole file CP437, the lines before it too.
      {"a malformed byte late in the file",
       name + "\r\nok\r\n\xFF\r\n",
       true,
       {name, "ok", "\xFF"},
       false,
       {}},
      // What follows an end-of-text mark is no part of the text.
      {"bytes after the end-of-text mark", name + "\r\n\x1A\xFF", true, {cp437}, true, {1}},
      {"a reader that takes no UTF-8", name + "\r\n", false, {name}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make("text.dat", c.text);
    DosFile file;
    file.CheckedOpen("text.dat", OpenMode::Read);
    if (c.utf8Text) file.TakeUtf8Text();
    std::vector<std::string> lines;
    for (const std::string& want : c.want) {
      // The second case's number line is read as a number.
      if (want.empty()) {
        EXPECT_EQ(file.CheckedReadNumber(), 12.5);
        lines.push_back("");
        continue;
      }
      lines.push_back(file.CheckedReadLine());
    }
    EXPECT_EQ(lines, c.want);
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.ReadAsUtf8(), c.wantUtf8);
    std::vector<int> unconverted;
    for (const auto& u : file.Unconvertible()) {
      EXPECT_EQ(u.Char, U'\u2014');
      unconverted.push_back(u.Line);
    }
    EXPECT_EQ(unconverted, c.wantUnconvertedLines);
  }
}

TEST_F(FilesTest, AUtf8LineIsCutAtItsCharactersAndAPathIsReadAsStored) {
  // 300 e acutes are 600 bytes of UTF-8 and 255 characters of CP437 at the most.
  std::string acutes;
  for (int i = 0; i < 300; ++i) acutes += "\xC3\xA9";
  Make("long.dat", "/srv/caf\xC3\xA9\r\n" + acutes + "\r\nnext\r\n");
  DosFile file;
  file.CheckedOpen("long.dat", OpenMode::Read);
  file.TakeUtf8Text();
  EXPECT_EQ(file.CheckedReadStoredLine(), "/srv/caf\xC3\xA9");
  EXPECT_EQ(file.CheckedReadLine(), std::string(255, '\x82'));
  EXPECT_EQ(file.CheckedReadLine(), "next");
  EXPECT_TRUE(file.ReadAsUtf8());
}

TEST_F(FilesTest, AnErrorNamesTheFileAndTheLineTheReaderWasOn) {
  struct Case {
    const char* name;
    std::string text;
    int numbersBefore;  // numbers read well before the bad one
    int wantLine;
    int linesBefore = 0;  // lines read before the numbers
  } cases[] = {
      {"first line", "$24.50\r\n", 0, 1},
      {"after blank lines", "1\r\n\r\n\r\n  8.25%\r\n", 1, 4},
      {"lone LF line ends", "1\n2\n\nx\n", 2, 4},
      {"CR alone", "1\r2\rbad\r", 2, 3},
      {"CR LF LF is two line ends", "1\r\n\nbad\r\n", 1, 3},
      // The second line's text is taken whole; the lone LF after it still ends a line.
      {"a line read after a lone CR", "Widget\rBlue pail\n$3\n", 0, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("Catalog.dat", c.text);
    DosFile file;
    file.CheckedOpen("Catalog.dat", OpenMode::Read);
    for (int i = 0; i < c.linesBefore; ++i) (void)file.CheckedReadLine();
    // The good numbers in the texts run 1, 2 and so on, so the expected value follows from the
    // index.
    for (int i = 0; i < c.numbersBefore; ++i) EXPECT_EQ(file.CheckedReadNumber(), i + 1);
    try {
      double value = file.CheckedReadNumber();
      ADD_FAILURE() << "no error, read " << value;
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Number, 106);
      EXPECT_EQ(error.File, "Catalog.dat");
      EXPECT_EQ(error.Line, c.wantLine);
    }
  }
  // A file that cannot be opened is named as the door named it, without a line.
  DosFile missing;
  try {
    missing.CheckedOpen("text/MENU.ASC", OpenMode::Read);
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number, 3);
    EXPECT_EQ(error.File, "text/MENU.ASC");
    EXPECT_EQ(error.Line, 0);
  }
}

TEST_F(FilesTest, KeepsALoneLineFeedInItsLineWhenOnlyCrEndsLines) {
  Make("WORK.DAT", "a\nb\r\nc\r\n");
  DosFile file;
  file.CheckedOpen("WORK.DAT", OpenMode::Read);
  // With this off, the first LF is an ordinary character of its line, while CR LF is still one
  // line end: the second line comes back as "c" without an LF in front.
  file.SetLoneLfEndsLine(false);
  EXPECT_EQ(file.CheckedReadLine(), "a\nb");
  EXPECT_EQ(file.CheckedReadLine(), "c");
  EXPECT_TRUE(file.AtEnd());
}

TEST_F(FilesTest, ReadsWholeRecordsThenThePartOfTheLast) {
  std::string bytes;
  // Every seventh byte, the very first included, is 1Ah. A read that took it for the end of the
  // text would return nothing at all.
  for (int i = 0; i < 144; ++i) bytes.push_back(static_cast<char>(i % 7 == 0 ? 0x1A : i));
  Make("useron.bbs", bytes);
  DosFile file;
  file.CheckedOpen("USERON.BBS", OpenMode::Read);
  std::string got;
  std::vector<size_t> counts;
  for (;;) {
    char record[67];
    size_t count = file.CheckedReadBytes(record, sizeof record);
    counts.push_back(count);
    if (count == 0) break;
    got.append(record, count);
  }
  // The 144 bytes make two records of 67 and a rest of 10. A short count is no error, and 0 tells
  // the caller that the end is reached.
  EXPECT_EQ(counts, (std::vector<size_t>{67, 67, 10, 0}));
  EXPECT_EQ(got, bytes);  // 1Ah bytes are data in a record file
}

TEST_F(FilesTest, TryOpenForReadingFailsWithoutAnError) {
  Make("there.txt", "yes\r\n");
  fs::create_directory(dir_ / "adir");
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"THERE.TXT", true}, {"missing.txt", false},   {"nodir\\there.txt", false},
      {"adir", false},     {"C:\\there.txt", false}, {"", false},
  };
  for (const auto& c : cases) {
    DosFile file;
    // Starting from true, an open that threw before giving a result could not pass for the
    // expected false.
    bool opened = true;
    EXPECT_NO_THROW(opened = file.TryOpenForReading(c.path)) << c.path;
    EXPECT_EQ(opened, c.want) << c.path;
    EXPECT_EQ(file.IsOpen(), c.want) << c.path;
  }
}

TEST_F(FilesTest, OperationsOnAFileInTheWrongStateAreErrors) {
  Make("in.txt", "x\r\n");
  // The rows share these three objects, so a refused call has to leave its object in the state it
  // was in; otherwise a later row would get another number.
  DosFile closed;
  DosFile reading;
  reading.CheckedOpen("in.txt", OpenMode::Read);
  DosFile writing;
  writing.CheckedOpen("out.txt", OpenMode::Create);
  struct Case {
    const char* name;
    std::function<void()> body;
    int want;
  } cases[] = {
      {"read a closed file", [&] { (void)closed.CheckedReadLine(); }, 103},
      {"write a closed file", [&] { closed.CheckedWriteLine("x"); }, 103},
      {"close a closed file", [&] { closed.CheckedClose(); }, 103},
      {"write a file open for reading", [&] { reading.CheckedWriteLine("x"); }, 105},
      {"read a file open for writing", [&] { (void)writing.CheckedReadLine(); }, 104},
      {"test the end of a file open for writing", [&] { (void)writing.AtEnd(); }, 104},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.body), c.want) << c.name;
}

TEST_F(FilesTest, AnErrorCarriesTheLineOfTheCallersCheck) {
  Make("bad.cfg", "TX\r\n");
  // The expectations below take Segment to be the same for all locations in this source file and
  // Offset to be the line, so an error raised inside the file layer must still point here.
  uint16_t here = LocationOf(std::source_location::current()).Segment;
  struct Case {
    const char* name;
    std::function<void(int&)> fail;  // sets LINE to the line of the failing check, then runs it
  } cases[] = {
      {"open",
       [](int& line) {
         DosFile file;
         // The line is worked out from the next statement's position, so in all four cases nothing
         // may be put between this assignment and the call that fails.
         line = __LINE__ + 1;
         file.CheckedOpen("missing.txt", OpenMode::Read);
       }},
      {"number",
       [](int& line) {
         // The open comes before LINE is set because it has to succeed; the text "TX" then makes
         // the number fail.
         DosFile file;
         file.CheckedOpen("bad.cfg", OpenMode::Read);
         line = __LINE__ + 1;
         (void)file.CheckedReadNumber();
       }},
      {"close",
       [](int& line) {
         DosFile file;
         line = __LINE__ + 1;
         file.CheckedClose();
       }},
      {"erase",
       [](int& line) {
         line = __LINE__ + 1;
         CheckedErase("missing.txt");
       }},
  };
  for (const auto& c : cases) {
    int line = 0;
    try {
      c.fail(line);
      ADD_FAILURE() << c.name << " raised nothing";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.Location.Segment, here) << c.name;
      EXPECT_EQ(error.Location.Offset, line) << c.name;
    }
  }
}

TEST_F(FilesTest, ErasesFilesAndReportsWhyItCannot) {
  Make("Work.dat", "x\r\n");
  fs::create_directory(dir_ / "adir");
  struct Case {
    const char* path;
    int want;
  } cases[] = {
      {"WORK.DAT", 0},     {"WORK.DAT", 2}, {"nodir\\WORK.DAT", 3}, {"adir", 5},
#ifndef _WIN32  // a drive names nothing here
      {"C:\\WORK.DAT", 3},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { CheckedErase(c.path); }), c.want) << c.path;
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"adir"}));
}

TEST_F(FilesTest, FindsAnyKindOfDirectoryEntry) {
  Make("plain.txt");
  Make(".hidden");
  fs::create_directory(dir_ / "Sub");
  struct Case {
    std::string path;
    bool want;
  } cases[] = {
      {"PLAIN.TXT", true},
      {".HIDDEN", true},
      {"sub", true},
      {"SUB\\", true},
      {dir_.string(), true},
      {"missing", false},
      {"nodir\\plain.txt", false},
      {"", false},
#ifndef _WIN32  // a drive names nothing here
      {"C:\\", false},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryEntryExists(c.path), c.want) << c.path;
}

TEST_F(FilesTest, ChangesToADosStyleDirectoryAndBack) {
  fs::create_directories(dir_ / "Doors" / "Drop");
  Make("plain.txt");
  std::string start = CurrentDirectory();
  EXPECT_EQ(fs::path(start), fs::current_path());
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"DOORS\\DROP", true}, {"missing", false}, {"plain.txt", false},
      {"C:\\DOORS", false},  {"", true},
#ifndef _WIN32  // a drive names nothing here (on Windows, that drive's current directory)
      {"C:", false},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChangeDirectory(c.path), c.want) << c.path;
    std::string now = CurrentDirectory();
    if (c.want && *c.path != '\0') {
      // Windows names it as it was entered, case-insensitive as it is.
      EXPECT_TRUE(fs::equivalent(now, dir_ / "Doors" / "Drop")) << c.path << " -> " << now;
    } else {
      EXPECT_EQ(now, start) << c.path;
    }
    ASSERT_TRUE(ChangeDirectory(start));
    EXPECT_EQ(CurrentDirectory(), start);
  }
}

#ifndef _WIN32  // a child process
TEST_F(FilesTest, ReadsTheConfigurationFromStandardInput) {
  int got = InChild([] {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0 || dup2(pipeEnds[0], 0) < 0) return SetupFailed;
    const char text[] = "C:\\DOOR\\TEXT\r\n0.06\r\n";
    if (write(pipeEnds[1], text, sizeof text - 1) != sizeof text - 1) return SetupFailed;
    close(pipeEnds[1]);
    DosFile file;
    file.CheckedOpenStandardInput();
    if (file.CheckedReadLine() != "C:\\DOOR\\TEXT") return 1;
    if (file.CheckedReadNumber() != 0.06) return 2;
    if (!file.AtEnd()) return 3;
    file.CheckedClose();
    return 0;
  });
  if (got == SetupFailed) {
    GTEST_SKIP() << "cannot make a pipe";
  }
  EXPECT_EQ(got, 0);
}

#endif  // _WIN32

// Whether another open of PATH could take its lock HOW now, without waiting.
#ifdef _WIN32
constexpr int LOCK_SH = 1;
constexpr int LOCK_EX = 2;

bool LockFree(const std::string& path, int how) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(LockOffset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(LockOffset >> 32);
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (how == LOCK_EX ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  bool free = LockFileEx(file, flags, 0, 1, 0, &at);
  CloseHandle(file);
  return free;
}
#else
bool LockFree(const std::string& path, int how) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = flock(fd, how | LOCK_NB) == 0;
  close(fd);
  return free;
}
#endif

TEST_F(FilesTest, AnExclusiveAppendHoldsTheLockUntilItIsClosed) {
  {
    DosFile file;
    file.CheckedOpen("NEW.TXT", OpenMode::AppendExclusive, true);
    file.CheckedWriteLine("made");
    file.CheckedClose();
  }
  EXPECT_EQ(Contents("NEW.TXT"), "made\r\n");
  EXPECT_EQ(cordavel::testing::Mode(Path("NEW.TXT")), 0600u);
  MakePrivate("orders.txt", "first\r\n\x1A");
  {
    DosFile file;
    file.CheckedOpen("ORDERS.TXT", OpenMode::AppendExclusive, true);
    EXPECT_FALSE(LockFree(Path("orders.txt"), LOCK_EX));
    EXPECT_FALSE(LockFree(Path("orders.txt"), LOCK_SH));
    EXPECT_EQ(file.CheckedReadTail(4), "st\r\n");  // the end-of-text mark is gone already
    file.CheckedWriteLine("second");
    file.CheckedClose();
    EXPECT_TRUE(LockFree(Path("orders.txt"), LOCK_EX));
  }
  EXPECT_EQ(Contents("orders.txt"), "first\r\nsecond\r\n");
  {
    DosFile file;
    file.CheckedOpen("CORDAVEL.LOG", OpenMode::AppendExclusive);
    EXPECT_EQ(file.CheckedReadTail(1024), "");
    file.CheckedWriteLine("report");
    // A file dropped without its close gives the lock back all the same.
  }
  EXPECT_TRUE(LockFree(Path("CORDAVEL.LOG"), LOCK_EX));
  EXPECT_EQ(Contents("CORDAVEL.LOG"), "report\r\n");
}

TEST_F(FilesTest, ReadingTheTailNeedsAFileReadableAndOpenForAppending) {
  Make("wo.txt", "x\r\n");
  fs::permissions(Path("wo.txt"), fs::perms::owner_write);
#ifndef _WIN32  // Windows has no file that its owner may write and not read
  DosFile file;
  if (geteuid() != 0) {
    file.CheckedOpen("wo.txt", OpenMode::AppendExclusive);
    EXPECT_EQ(ErrorOf([&] { (void)file.CheckedReadTail(10); }), 5);
  }
#endif
  DosFile reader;
  reader.CheckedOpen("wo.txt", OpenMode::Read);
  EXPECT_EQ(ErrorOf([&] { (void)reader.CheckedReadTail(10); }), 105);
}

#ifndef _WIN32  // a link planted
TEST_F(FilesTest, ErasingThroughALinkActsOnTheFileItNames) {
  const std::string shown = "shown\r\n";
  for (bool appended : {false, true}) {
    SCOPED_TRACE(appended ? "a record appended" : "nothing appended");
    MakePrivate("keep/orders.real", shown);
    fs::create_symlink(Path("keep/orders.real"), Path("ORDERS.TXT"));
    DosFile snapshot;
    snapshot.CheckedOpenSnapshot("ORDERS.TXT");
    snapshot.CheckedClose();
    // Copies left by erases cut short, beside the link and beside the file.
    Make("ORDERS.TXT.new", "stale\r\n");
    Make("keep/orders.real.new", "stale\r\n");
    if (appended) {
      DosFile other;
      other.CheckedOpen("ORDERS.TXT", OpenMode::AppendExclusive, true);
      other.CheckedWriteLine("later");
      other.CheckedClose();
    }
    ASSERT_EQ(ErrorOf([&] { CheckedEraseShown("ORDERS.TXT", snapshot.Extent()); }), 0);
    EXPECT_TRUE(fs::is_symlink(Path("ORDERS.TXT")));
    EXPECT_EQ(Contents("keep/orders.real"), appended ? "later\r\n" : "");
    EXPECT_EQ(fs::status(Path("keep/orders.real")).permissions(), fs::perms(0600));
    EXPECT_EQ(Entries("keep"), (std::set<std::string>{"orders.real"}));
    EXPECT_FALSE(fs::exists(Path("ORDERS.TXT.new")));
    fs::remove(Path("ORDERS.TXT"));
    fs::remove(Path("keep/orders.real"));
  }
}

// A copy of the door that waits behind another's lock, then finds the file at its path as the
// other left it.
#endif  // _WIN32

TEST_F(FilesTest, AWaitingAppendWritesIntoTheFileThatIsThereWhenItsTurnComes) {
  if (!LockTableReadable()) GTEST_SKIP() << "no /proc/locks";
  struct Case {
    const char* name;
    std::function<void(HeldLock&)> meanwhile;  // what the lock's holder does
    std::string want;
  } cases[] = {
      {"the holder appends its record", [](HeldLock& held) { held.Write("theirs\r\n"); },
       "old\r\ntheirs\r\nmine\r\n"},
      {"the holder erases the file", [this](HeldLock&) { fs::remove(Path("ORDERS.TXT")); },
       "mine\r\n"},
      {"the holder puts another file in its place",
       [this](HeldLock&) {
         WriteText(Path("new.txt"), "kept\r\n");
         fs::permissions(Path("new.txt"), fs::perms(0600));
         fs::rename(Path("new.txt"), Path("ORDERS.TXT"));
       },
       "kept\r\nmine\r\n"},
  };
  for (const auto& c : cases) {
    MakePrivate("ORDERS.TXT", "old\r\n");
    HeldLock held(Path("ORDERS.TXT"));
    ASSERT_TRUE(held.Held());
    int error = -1;
    std::thread other([&] {
      error = ErrorOf([] {
        DosFile file;
        file.CheckedOpen("ORDERS.TXT", OpenMode::AppendExclusive, true);
        file.CheckedWriteLine("mine");
        file.CheckedClose();
      });
    });
    ASSERT_TRUE(held.SomeoneWaits()) << c.name;
    c.meanwhile(held);
    held.Release();
    other.join();
    EXPECT_EQ(error, 0) << c.name;
    EXPECT_EQ(Contents("ORDERS.TXT"), c.want) << c.name;
  }
}

TEST_F(FilesTest, ASnapshotReadsTheFileAsItStoodBetweenTwoRecords) {
  Make("orders.txt", "one\r\ntwo\r\n\x1A");
  DosFile snapshot;
  snapshot.CheckedOpenSnapshot("ORDERS.TXT");
  // Two lines of three letters with CR LF make 10 bytes; the 1Ah after them would be the eleventh.
  EXPECT_EQ(snapshot.Extent().Length, 10u);  // the end-of-text mark is not part of the text
  EXPECT_TRUE(LockFree(Path("orders.txt"), LOCK_EX));  // the lock is only held to take the length
  DosFile appender;
  appender.CheckedOpen("ORDERS.TXT", OpenMode::Append);
  // The append takes the place of the mark at offset 10, and its size pushes it out to the disk.
  // From here on only the remembered length tells the snapshot where to stop.
  appender.CheckedWriteLine(std::string(5000, 'x'));
  appender.CheckedClose();
  EXPECT_EQ(snapshot.CheckedReadLine(), "one");
  EXPECT_EQ(snapshot.CheckedReadLine(), "two");
  EXPECT_TRUE(snapshot.AtEnd());
  snapshot.CheckedClose();
  EXPECT_EQ(ErrorOf([] {
              DosFile missing;
              missing.CheckedOpenSnapshot("NONE.TXT");
            }),
            2);

  // A record being written is waited for, and then is part of the snapshot whole.
  if (!LockTableReadable()) GTEST_SKIP() << "no /proc/locks";
  HeldLock held(Path("orders.txt"));
  uint64_t length = 0;
  std::thread reader([&] {
    DosFile file;
    file.CheckedOpenSnapshot("ORDERS.TXT");
    length = file.Extent().Length;
  });
  ASSERT_TRUE(held.SomeoneWaits());
  held.Write("three\r\n");
  held.Release();
  reader.join();
  // The length is measured after the wait, so it takes in the third record: 10 bytes from before,
  // 5002 from the long line and 7 from "three" make 5019.
  EXPECT_EQ(length, fs::file_size(Path("orders.txt")));
}

// Records joined after an end-of-text mark: more than its last 128 bytes.
std::string Later() {
  std::string later;
  for (int i = 0; i < 10; ++i) later += "later record " + std::to_string(i) + "\r\n";
  return later;
}

TEST_F(FilesTest, ErasingWhatWasShownKeepsWhatWasAppendedSince) {
  const std::string shown = "shown\r\n";
  struct Case {
    const char* name;
    std::string before;               // the file when the snapshot is taken
    std::function<void()> meanwhile;  // what other copies do before the erase
    std::optional<std::string> want;  // the file after the erase (none: erased)
  } cases[] = {
      {"nothing appended", shown, [] {}, std::nullopt},
      {"a record appended", shown,
       [] {
         DosFile file;
         file.CheckedOpen("ORDERS.TXT", OpenMode::AppendExclusive, true);
         file.CheckedWriteLine("later");
         file.CheckedClose();
       },
       "later\r\n"},
      {"an end-of-text mark, nothing appended", shown + "\x1A", [] {}, std::nullopt},
      {"an end-of-text mark, then a record in its place", shown + "\x1A",
       [] {
         DosFile file;
         file.CheckedOpen("ORDERS.TXT", OpenMode::AppendExclusive, true);
         file.CheckedWriteLine("later");
         file.CheckedClose();
       },
       "later\r\n"},
      {"erased and begun again by another sysop", shown,
       [this] {
         fs::remove(Path("ORDERS.TXT"));
         MakePrivate("ORDERS.TXT", "fresh\r\n");
       },
       "fresh\r\n"},
      {"erased by another sysop", shown, [this] { fs::remove(Path("ORDERS.TXT")); }, std::nullopt},
      {"a copy left by an erase cut short, nothing appended", shown,
       [this] { Make("ORDERS.TXT.new", "stale\r\n"); }, std::nullopt},
      {"an end-of-text mark before more than its last 128 bytes", shown + "\x1A" + Later(), [] {},
       Later()},
      {"end-of-text marks alone after what was shown", shown + std::string(200, '\x1A'), [] {},
       std::nullopt},
      {"a copy left by an erase cut short", shown,
       [this] {
         Make("ORDERS.TXT.new", "stale\r\n");
         DosFile file;
         file.CheckedOpen("ORDERS.TXT", OpenMode::AppendExclusive, true);
         file.CheckedWriteLine("later");
         file.CheckedClose();
       },
       "later\r\n"},
  };
  for (const auto& c : cases) {
    Make("ORDERS.TXT", c.before);
    fs::permissions(Path("ORDERS.TXT"), fs::perms(0700));
    const unsigned mode = cordavel::testing::Mode(Path("ORDERS.TXT"));
    DosFile snapshot;
    snapshot.CheckedOpenSnapshot("orders.txt");
    while (!snapshot.AtEnd()) (void)snapshot.CheckedReadLine();
    snapshot.CheckedClose();
    c.meanwhile();
    ASSERT_EQ(ErrorOf([&] { CheckedEraseShown("orders.txt", snapshot.Extent()); }), 0) << c.name;
    if (c.want) {
      EXPECT_EQ(Contents("ORDERS.TXT"), *c.want) << c.name;
    } else {
#ifdef _WIN32  // emptied in place: another copy of the door may hold it open
      EXPECT_EQ(Contents("ORDERS.TXT"), "") << c.name;
#else
      EXPECT_FALSE(fs::exists(Path("ORDERS.TXT"))) << c.name;
#endif
    }
    if (c.want && c.before == shown && std::string(c.name) == "a record appended") {
      EXPECT_EQ(cordavel::testing::Mode(Path("ORDERS.TXT")), mode);
    }
    EXPECT_FALSE(fs::exists(Path("ORDERS.TXT.new"))) << c.name;
    fs::remove(Path("ORDERS.TXT"));
  }
}

TEST_F(FilesTest, AnEraseWaitsForARecordBeingAppendedAndKeepsIt) {
  if (!LockTableReadable()) GTEST_SKIP() << "no /proc/locks";
  Make("ORDERS.TXT", "shown\r\n");
  DosFile snapshot;
  snapshot.CheckedOpenSnapshot("ORDERS.TXT");
  snapshot.CheckedClose();
  HeldLock held(Path("ORDERS.TXT"));
  int error = -1;
  std::thread sysop(
      [&] { error = ErrorOf([&] { CheckedEraseShown("ORDERS.TXT", snapshot.Extent()); }); });
  ASSERT_TRUE(held.SomeoneWaits());
  held.Write("half of a rec");
  held.Write("ord\r\n");
  held.Release();
  sysop.join();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Contents("ORDERS.TXT"), "half of a record\r\n");
}

#ifndef _WIN32  // permission bits, a child process
TEST_F(FilesTest, AnEraseThatCannotWriteItsCopyLeavesTheFileWhole) {
  fs::create_directory(dir_ / "ro");
  Make("ro/ORDERS.TXT", "shown\r\n");
  DosFile snapshot;
  snapshot.CheckedOpenSnapshot("ro/ORDERS.TXT");
  snapshot.CheckedClose();
  Make("ro/ORDERS.TXT", "shown\r\nlater\r\n");
  ASSERT_EQ(chmod(Path("ro").c_str(), 0555), 0);
  // Permissions do not stop root: then the erase runs in a child that has become "nobody".
  bool asNobody = geteuid() == 0;
  if (asNobody) {
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  int got = InChild([&] {
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      return SetupFailed;
    }
    return ErrorOf([&] { CheckedEraseShown("ro/ORDERS.TXT", snapshot.Extent()); });
  });
  if (got == SetupFailed) GTEST_SKIP() << "running as root and cannot switch to user nobody";
  EXPECT_EQ(got, 5);
  EXPECT_EQ(Contents("ro/ORDERS.TXT"), "shown\r\nlater\r\n");
  EXPECT_EQ(Entries("ro"), (std::set<std::string>{"ORDERS.TXT"}));
}
#endif  // _WIN32

TEST_F(FilesTest, MakesANodeDirectoryForItsOwnerWhenItIsMissing) {
  Make("afile");
  fs::create_directory(dir_ / "node2");
  struct Case {
    const char* path;
    int want;
  } cases[] = {
      {"NODE1", 0},     {"NODE1", 0}, {"NODE2", 0}, {"AFILE", 5}, {"nodir\\NODE1", 3},
#ifndef _WIN32  // a drive names nothing here
      {"C:\\NODE1", 3},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { CheckedMakeDirectory(c.path); }), c.want) << c.path;
  }
  EXPECT_EQ(Entries(), (std::set<std::string>{"NODE1", "afile", "node2"}));
  EXPECT_EQ(cordavel::testing::Mode(Path("NODE1")) & 077, 0u);
}

}  // namespace
}  // namespace cordavel::platform
