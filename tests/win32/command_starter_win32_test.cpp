// The order hook's commands on Windows, started for real on copy_input.exe
// (tests/win32/copy_input.cpp), which is built beside the tests.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/command_starter.h"

namespace {

using namespace cordavel;
namespace fs = std::filesystem;

// The path of copy_input.exe, beside this program.
std::string CopyInput() {
  wchar_t self[MAX_PATH];
  DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (fs::path(std::wstring(self, size)).parent_path() / "copy_input.exe").string();
}

std::string ReadWhenEnded(platform::CommandStarter& starter, const fs::path& path) {
  // The command is never waited for by the door; the test waits for it (within a guard).
  for (int i = 0; i < 500 && starter.Reap() > 0; ++i) Sleep(10);
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ProcessStarter, TheCommandGetsTheRecordAndNoHandleOfTheDoorsButItsPipe) {
  fs::path copy = fs::temp_directory_path() /
                  ("cordavel-hook-" + std::to_string(GetCurrentProcessId()) + ".txt");
  // A handle that any command started with inheritance on would be given.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE door = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(door, nullptr);
  std::string handle = std::to_string(reinterpret_cast<uintptr_t>(door));
  std::unique_ptr<platform::CommandStarter> starter = platform::MakeSpawnStarter();
  std::string record = "Date: 1/2/2027  Time: 2:20:00\r\nName: JANE Q. PUBLIC\r\n";
  platform::CommandStart start =
      starter->Start(CopyInput() + " " + copy.string() + " 0 " + handle, record, {});
  ASSERT_TRUE(start.Started) << start.Why;
  EXPECT_EQ(start.InputGiven, record.size());
  EXPECT_EQ(ReadWhenEnded(*starter, copy), record + "handle " + handle + ": not inherited");
  CloseHandle(door);
  fs::remove(copy);
}

TEST(ProcessStarter, ACommandThatCannotStartSaysWhy) {
  std::unique_ptr<platform::CommandStarter> starter = platform::MakeSpawnStarter();
  platform::CommandStart start = starter->Start("no-such-hook-command.exe", "x", {});
  EXPECT_FALSE(start.Started);
  EXPECT_FALSE(start.Why.empty());
  EXPECT_EQ(starter->Reap(), 0u);
}

}  // namespace
