// The Windows printer device: a pipe to a print command started with CreateProcess, run for
// real on copy_input.exe (tests/win32/copy_input.cpp), which is built beside the tests.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/errors.h"
#include "platform/printer.h"

namespace {

using namespace cordavel;
namespace fs = std::filesystem;

// The path of copy_input.exe, beside this program.
std::string CopyInput() {
  wchar_t self[MAX_PATH];
  DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (fs::path(std::wstring(self, size)).parent_path() / "copy_input.exe").string();
}

// The run-time error number that ACTION ends with, 0 when it ends normally.
int ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::RunTimeError& error) {
    return error.Number;
  }
  return 0;
}

class PrinterWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("cordavel-printer-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    _putenv_s("CORDAVEL_PRINTER", "");
    fs::remove_all(dir);
  }
  // The print command COMMAND for the test.
  static void Use(const std::string& command) { _putenv_s("CORDAVEL_PRINTER", command.c_str()); }
  std::string Read(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir;
};

TEST_F(PrinterWin32Test, LinesReachTheCommandInOrderEachWithCrLf) {
  Use(CopyInput() + " " + (dir / "printed").string());
  auto device = platform::MakePipePrinter();
  device->CheckedOpen();
  // More than the pipe holds at once: the printer waits for the command to take it.
  std::string want;
  for (int i = 0; i < 400; ++i) {
    std::string line = "ORDER LINE " + std::to_string(i) + std::string(40, '.');
    device->CheckedWriteLine(line);
    want += line + "\r\n";
  }
  device->CheckedClose();
  EXPECT_EQ(Read("printed"), want);
}

TEST_F(PrinterWin32Test, ACommandThatFailsOrCannotStartIsRunTimeError160) {
  Use(CopyInput() + " " + (dir / "printed").string() + " 3");
  auto failing = platform::MakePipePrinter();
  failing->CheckedOpen();
  failing->CheckedWriteLine("x");
  EXPECT_EQ(ErrorOf([&] { failing->CheckedClose(); }), 160);

  Use((dir / "no-such-printer.exe").string());
  auto missing = platform::MakePipePrinter();
  EXPECT_EQ(ErrorOf([&] { missing->CheckedOpen(); }), 160);
}

TEST_F(PrinterWin32Test, AWriteWithoutAnOpenIsRunTimeError103) {
  auto device = platform::MakePipePrinter();
  EXPECT_EQ(ErrorOf([&] { device->CheckedWriteLine("x"); }), 103);
}

}  // namespace
