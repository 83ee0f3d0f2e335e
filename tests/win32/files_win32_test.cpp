// The Windows side of files.h, the clock and the environment: what Windows does its own way (the
// lock on a byte past the file's end, read-only files, share modes, wide names) beside what the
// rest of the suite shows through the door's own use of them.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "file_mode.h"
#include "held_lock.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/win32/win32_errors.h"
#include "shop_dir.h"

namespace cordavel::platform {
namespace {

namespace fs = std::filesystem;
using cordavel::testing::HeldLock;
using cordavel::testing::ShopDir;

// The run-time error number that BODY raises, 0 when it raises none.
int ErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const RunTimeError& error) {
    return error.Number;
  }
  return 0;
}

// The whole text of the file NAME, read as the door reads it.
std::string ReadBack(const std::string& name) {
  DosFile file;
  if (!file.TryOpenForReading(name)) return "(cannot be opened)";
  std::string text;
  char block[256];
  for (size_t got; (got = file.CheckedReadBytes(block, sizeof block)) > 0;) text.append(block, got);
  return text;
}

TEST(FilesWin32, AHeldLockKeepsOutOtherHoldersButNoReaderOrWriterOfTheData) {
  ShopDir shop;
  shop.Write("ORDERS.TXT", "FIRST\r\n");
  HeldLock node("ORDERS.TXT");
  ASSERT_TRUE(node.Held());
  HeldLock other("ORDERS.TXT", /*wait=*/false);
  EXPECT_FALSE(other.Held());
  // The lock byte stands past the file's end: the bytes themselves stay open to all.
  EXPECT_EQ(ReadBack("orders.txt"), "FIRST\r\n");
  ASSERT_TRUE(node.Write("SECOND\r\n"));
  EXPECT_EQ(ReadBack("ORDERS.TXT"), "FIRST\r\nSECOND\r\n");
  node.Release();
  DosFile orders;
  orders.CheckedOpen("ORDERS.TXT", OpenMode::AppendExclusive);
  orders.CheckedWriteLine("THIRD");
  orders.CheckedClose();
  EXPECT_EQ(ReadBack("ORDERS.TXT"), "FIRST\r\nSECOND\r\nTHIRD\r\n");
}

TEST(FilesWin32, AnExclusiveLockIsOneHoldersAndItsFileGoesWithIt) {
  ShopDir shop;
  {
    ExclusiveLock lock;
    ASSERT_TRUE(lock.CheckedTryTake("node.lock"));
    ExclusiveLock second;
    EXPECT_FALSE(second.CheckedTryTake("NODE.LOCK"));  // the same file, whatever the case
    EXPECT_EQ(cordavel::testing::Mode("node.lock"), 0600u);
    lock.Release();
    EXPECT_FALSE(shop.Exists("node.lock"));
    EXPECT_TRUE(second.CheckedTryTake("node.lock"));
  }
  EXPECT_FALSE(shop.Exists("node.lock"));
  ExclusiveLock lock;
  EXPECT_EQ(ErrorOf([&] { (void)lock.CheckedTryTake("nowhere\\node.lock"); }), 3);
}

TEST(FilesWin32, AReadOnlyFileIsNeitherAppendedToNorReplaced) {
  ShopDir shop;
  for (OpenMode mode : {OpenMode::Append, OpenMode::AppendExclusive, OpenMode::Create}) {
    shop.Write("ORDERS.TXT", "KEPT\r\n");
    ASSERT_TRUE(SetFileAttributesW(L"ORDERS.TXT", FILE_ATTRIBUTE_READONLY));
    DosFile file;
    EXPECT_EQ(ErrorOf([&] { file.CheckedOpen("ORDERS.TXT", mode); }), 5);
    ASSERT_TRUE(SetFileAttributesW(L"ORDERS.TXT", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(shop.Read("ORDERS.TXT"), "KEPT\r\n");
  }
}

TEST(FilesWin32, PathsTakeEitherSeparatorAnyCaseAndADriveLetter) {
  ShopDir shop;
  shop.MakeDir("Text/Deeper");
  shop.Write("Text/Deeper/Welcome.Asc", "HELLO\r\n");
  int error = -1;
  EXPECT_FALSE(ResolveExisting("TEXT\\DEEPER\\WELCOME.ASC", &error).empty());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadBack("text/deeper\\welcome.asc"), "HELLO\r\n");
  (void)ResolveExisting("TEXT\\MISSING.ASC", &error);
  EXPECT_EQ(error, 2);
  (void)ResolveExisting("MISSING\\WELCOME.ASC", &error);
  EXPECT_EQ(error, 3);
  (void)ResolveExisting("TEXT\\DEEPER\\WELCOME.ASC\\", &error);
  EXPECT_EQ(error, 3);  // a file is no directory
  // The working directory by its whole name, drive letter and all, and back.
  const std::string start = CurrentDirectory();
  ASSERT_GE(start.size(), 2u);
  EXPECT_EQ(start[1], ':');
  ASSERT_TRUE(ChangeDirectory(start + "\\TEXT\\DEEPER"));
  EXPECT_TRUE(RegularFileExists("WELCOME.ASC"));
  EXPECT_FALSE(ChangeDirectory("WELCOME.ASC"));
  CheckedReturnToDirectory(start);
  EXPECT_EQ(CurrentDirectory(), start);
  EXPECT_TRUE(DirectoryWritable("Text"));
}

TEST(FilesWin32, WindowsErrorsAreTheDosNumbers) {
  struct Case {
    DWORD err;
    bool writing;
    int want;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, false, 2}, {ERROR_PATH_NOT_FOUND, true, 3},
      {ERROR_INVALID_NAME, false, 3},   {ERROR_TOO_MANY_OPEN_FILES, false, 4},
      {ERROR_ACCESS_DENIED, true, 5},   {ERROR_SHARING_VIOLATION, false, 5},
      {ERROR_LOCK_VIOLATION, true, 5},  {ERROR_INVALID_HANDLE, false, 6},
      {ERROR_WRITE_PROTECT, true, 150}, {ERROR_DISK_FULL, true, 101},
      {ERROR_CRC, false, 100},          {ERROR_CRC, true, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromWin32(c.err, c.writing), c.want) << c.err << (c.writing ? " w" : " r");
  }
}

TEST(SystemClockWin32, GivesTheLocalTimeOfTheSystem) {
  auto clock = MakeSystemClock();
  // Between two readings of the same second of the system's own local time.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SYSTEMTIME before{};
    SYSTEMTIME after{};
    GetLocalTime(&before);
    DateTime now = clock->Now();
    GetLocalTime(&after);
    if (before.wSecond != after.wSecond) continue;
    EXPECT_EQ(now.Year, before.wYear);
    EXPECT_EQ(now.Month, before.wMonth);
    EXPECT_EQ(now.Day, before.wDay);
    EXPECT_EQ(now.Hour, before.wHour);
    EXPECT_EQ(now.Minute, before.wMinute);
    EXPECT_EQ(now.Second, before.wSecond);
    EXPECT_LE(now.Hundredths, 99);
    return;
  }
  FAIL() << "the second changed at every reading";
}

TEST(EnvironmentWin32, ReadsNamesAndValuesAsUtf8) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"CORDAVEL_TEST_CITY", L"Z\u00fcrich \u00c5s"));
  auto env = MakeProcessEnvironment();
  EXPECT_EQ(env->Get("CORDAVEL_TEST_CITY"), "Z\xc3\xbcrich \xc3\x85s");
  std::wstring longValue(1000, L'x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"CORDAVEL_TEST_CITY", longValue.c_str()));
  EXPECT_EQ(env->Get("CORDAVEL_TEST_CITY"), std::string(1000, 'x'));
  SetEnvironmentVariableW(L"CORDAVEL_TEST_CITY", nullptr);
  EXPECT_EQ(env->Get("CORDAVEL_TEST_CITY"), "");
}

}  // namespace
}  // namespace cordavel::platform
