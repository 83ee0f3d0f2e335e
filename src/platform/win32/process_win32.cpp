#include "platform/win32/process_win32.h"

#include <atomic>
#include <cwctype>
#include <string>

#include "platform/win32/utf16.h"

namespace cordavel::platform {

namespace {

// A name for the next pipe of this process's.
std::wstring NextPipeName() {
  static std::atomic<unsigned> count{0};
  return L"\\\\.\\pipe\\cordavel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(count++);
}

// The door's environment with the (NAME, VALUE) pairs of MORE set on top, as the block
// CreateProcessW takes.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& more) {
  std::vector<std::wstring> names;
  for (const auto& [name, value] : more) names.push_back(Utf16FromUtf8(name));
  // Whether ENTRY ("NAME=VALUE") sets one of the names given (names are in any case).
  auto overridden = [&](std::wstring_view entry) {
    size_t eq = entry.find(L'=', 1);
    std::wstring_view name = entry.substr(0, eq);
    for (const std::wstring& given : names) {
      if (given.size() == name.size() &&
          CompareStringOrdinal(given.data(), static_cast<int>(given.size()), name.data(),
                               static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
        return true;
      }
    }
    return false;
  };
  std::wstring block;
  if (wchar_t* own = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = own; *entry; entry += wcslen(entry) + 1) {
      if (!overridden(entry)) block.append(entry).push_back(L'\0');
    }
    FreeEnvironmentStringsW(own);
  }
  for (size_t i = 0; i < more.size(); ++i) {
    block.append(names[i]).append(L"=").append(Utf16FromUtf8(more[i].second)).push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// The pipe for a command's standard input: the door's end (overlapped, outbound) in *OURS, the
// command's (inheritable, for reading) in *THEIRS. 0, or the error code.
DWORD MakePipe(DWORD bytes, HANDLE* ours, HANDLE* theirs) {
  std::wstring name = NextPipeName();
  *ours = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, bytes, 0, 0, nullptr);
  if (*ours == INVALID_HANDLE_VALUE) return GetLastError();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  *theirs = CreateFileW(name.c_str(), GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr);
  if (*theirs == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    CloseHandle(*ours);
    *ours = INVALID_HANDLE_VALUE;
    return error;
  }
  return 0;
}

}  // namespace

std::wstring CommandLineOf(const std::vector<std::string>& words) {
  std::wstring line;
  for (const std::string& word : words) {
    std::wstring w = Utf16FromUtf8(word);
    if (!line.empty()) line.push_back(L' ');
    if (!w.empty() && w.find_first_of(L" \t\"") == std::wstring::npos) {
      line += w;
      continue;
    }
    // Quoted: a quote is escaped, and the backslashes before a quote (or the closing one) are
    // doubled.
    line.push_back(L'"');
    size_t backslashes = 0;
    for (wchar_t c : w) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line.push_back(c);
    }
    line.append(backslashes * 2, L'\\');
    line.push_back(L'"');
  }
  return line;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      size > 0 ? Utf8FromUtf16(std::wstring_view(text, size)) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

DWORD StartWithInputPipe(const std::vector<std::string>& words,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         DWORD pipeBytes, bool inJob, StartedCommand& started) {
  if (words.empty()) return ERROR_FILE_NOT_FOUND;
  HANDLE ours = INVALID_HANDLE_VALUE;
  HANDLE theirs = INVALID_HANDLE_VALUE;
  if (DWORD error = MakePipe(pipeBytes, &ours, &theirs); error != 0) return error;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  // The command inherits the pipe's end and NUL, and nothing else of the door's.
  HANDLE inherited[2] = {theirs, nul};
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::string listSpace(listSize, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listSpace.data());
  bool listed =
      InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                nul == INVALID_HANDLE_VALUE ? sizeof(HANDLE) : sizeof inherited,
                                nullptr, nullptr);
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = theirs;
  info.StartupInfo.hStdOutput = nul;
  info.StartupInfo.hStdError = nul;
  info.lpAttributeList = listed ? list : nullptr;
  std::wstring line = CommandLineOf(words);
  std::wstring block = EnvironmentBlock(environment);
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW |
                CREATE_SUSPENDED | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  PROCESS_INFORMATION process{};
  BOOL made = listed && CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                                       block.data(), nullptr, &info.StartupInfo, &process);
  DWORD error = made ? 0 : (listed ? GetLastError() : ERROR_NOT_SUPPORTED);
  if (listed) DeleteProcThreadAttributeList(list);
  CloseHandle(theirs);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!made) {
    CloseHandle(ours);
    return error;
  }
  if (inJob) {
    started.Job = CreateJobObjectW(nullptr, nullptr);
    if (started.Job && !AssignProcessToJobObject(started.Job, process.hProcess)) {
      CloseHandle(started.Job);
      started.Job = nullptr;
    }
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  started.Process = process.hProcess;
  started.Id = process.dwProcessId;
  started.Input = ours;
  return 0;
}

}  // namespace cordavel::platform
