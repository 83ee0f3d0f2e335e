// The Windows host as the program entry sees it.
#include <winsock2.h>

#include <string>

#include "platform/host.h"
#include "platform/line.h"
#include "platform/line_target.h"
#include "platform/win32/console_win32.h"
#include "platform/win32/handle_waiter.h"
#include "platform/win32/utf16.h"
#include "platform/win32/wait_handle.h"

namespace cordavel::platform {

namespace {

// Write all of TEXT to the standard handle WHICH; 0 when all is written.
int WriteStandard(DWORD which, std::string_view text) {
  HANDLE handle = GetStdHandle(which);
  // GetStdHandle gives null when the process has no such standard handle and INVALID_HANDLE_VALUE
  // when the call fails; both come back as a nonzero error, since 0 means success here.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  size_t done = 0;
  while (done < text.size()) {
    DWORD wrote = 0;
    // One call may take only part of the bytes, so the loop goes on from done. A call that
    // succeeds but writes nothing counts as a failure, or the loop could spin for ever.
    if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &wrote,
                   nullptr) ||
        wrote == 0) {
      // When no error code is set, ERROR_WRITE_FAULT stands in, so that a failed write cannot
      // return 0.
      return static_cast<int>(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
    }
    done += wrote;
  }
  return 0;
}

// Whether the standard handle WHICH is the caller's line given by --line (LINE).
bool IsCallersLine(const std::optional<std::string>& line, DWORD which) {
  if (!line) return false;
  // On stdio the line is standard input and output together, so both match and standard error does
  // not.
  if (*line == "stdio") return which != STD_ERROR_HANDLE;
  int handle = LineDescriptorOf(*line);
  return handle > 0 && HandleOfDescriptor(handle) == GetStdHandle(which);
}

}  // namespace

const char* HostName() {
  return "Windows";
}

int WriteStandardOutput(std::string_view text) {
  return WriteStandard(STD_OUTPUT_HANDLE, text);
}

int WriteStandardError(std::string_view text) {
  return WriteStandard(STD_ERROR_HANDLE, text);
}

bool StandardErrorUsable(const std::optional<std::string>& line) {
  // IsCallersLine answers false for standard error on stdio, so that case has to be turned down
  // before it is asked.
  if (line && *line == "stdio") return false;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  return error != nullptr && error != INVALID_HANDLE_VALUE &&
         !IsCallersLine(line, STD_ERROR_HANDLE);
}

bool LineIsStandardError(const std::string& target) {
  return IsCallersLine(target, STD_ERROR_HANDLE);
}

std::string HandedLineProblem(const std::string& target) {
  int handle = LineDescriptorOf(target);
  // A negative number means the target names no handed handle, so there is nothing to check.
  if (handle < 0) return "";
  DWORD flags = 0;
  // The flags go unused: the call serves as a probe that fails when the handle is not open.
  if (handle == 0 || !GetHandleInformation(HandleOfDescriptor(handle), &flags))
    return "not an open handle";
  if (IsListeningSocket(handle)) return "a listening socket, not a caller's line";
  return "";
}

std::string SerialLineFor(long long handle) {
  // The BBS has the port open, and hands the door its handle: the port cannot be opened again.
  if (handle > 0 && handle <= INT_MAX) return "fd:" + std::to_string(handle);
  return "";
}

SysopTerminal FindSysopTerminal(const std::optional<std::string>& tty,
                                const std::optional<std::string>& line) {
  SysopTerminal terminal;
  if (tty) {
    terminal.Problem = "the sysop's console is the door's own on Windows (CONIN$, CONOUT$)";
    return terminal;
  }
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // Both handles must be consoles and neither may be the caller's line; otherwise In and Out keep
  // their defaults.
  if (IsConsoleHandle(in) && IsConsoleHandle(out) && !(line && *line == "stdio") &&
      !IsCallersLine(line, STD_INPUT_HANDLE) && !IsCallersLine(line, STD_OUTPUT_HANDLE)) {
    terminal.In = DescriptorOfHandle(in);
    terminal.Out = DescriptorOfHandle(out);
  }
  return terminal;
}

SysopTerminal StandardSysopTerminal() {
  // Nothing is tested here: MakeSysopKeyboard and MakeSysopDisplay each check their own handle, so
  // with output redirected the keyboard can still be real while the display is headless.
  SysopTerminal terminal;
  terminal.In = DescriptorOfHandle(GetStdHandle(STD_INPUT_HANDLE));
  terminal.Out = DescriptorOfHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  return terminal;
}

void CloseSysopTerminal(SysopTerminal& terminal) {
  // In and Out are the process's own standard handles, so they stay open.
  terminal.Owned = -1;
}

std::unique_ptr<Keyboard> MakeSysopKeyboard(const SysopTerminal& terminal) {
  if (terminal.In < 0 || !IsConsoleHandle(HandleOfDescriptor(terminal.In))) return MakeNoKeyboard();
  return MakeConsoleKeyboard(HandleOfDescriptor(terminal.In));
}

std::unique_ptr<LocalDisplay> MakeSysopDisplay(const SysopTerminal& terminal,
                                               SysopCharset charset) {
  if (terminal.Out < 0 || !IsConsoleHandle(HandleOfDescriptor(terminal.Out)))
    return MakeHeadlessDisplay();
  return MakeConsoleDisplay(HandleOfDescriptor(terminal.Out), charset);
}

bool HostHasMonitor() {
  return false;
}

std::string MakeNodeDirectory(const std::string& path) {
  // A directory left from an earlier run counts as made. Parents are not created, so a missing one
  // ends in the error message.
  if (CreateDirectoryW(Utf16FromUtf8(path).c_str(), nullptr) ||
      GetLastError() == ERROR_ALREADY_EXISTS) {
    return "";
  }
  return path + ": cannot be made (error " + std::to_string(GetLastError()) + ")";
}

std::unique_ptr<Waiter> MakeHostWaiter() {
  return MakeHandleWaiter();
}

}  // namespace cordavel::platform
