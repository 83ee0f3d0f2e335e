// A BBS for the Windows end-to-end test, doing what Windows BBS packages do for a DOOR32.SYS
// door: it listens on 127.0.0.1 (a port of the system's choosing, printed on standard output as
// "port N"), takes one caller, writes DOOR32.SYS for a telnet call (comm type 2) with the
// caller's socket handle into the drop directory, and runs the door with that handle inherited
// (and nothing else of its own but its standard output and error). When the door ends it prints
// "door ended N" with the door's exit code, and exits with it.
//
//   test_bbs DROPDIR NODE DOOR [ARGUMENT...]
#include <winsock2.h>

#include <cstdio>
#include <string>

namespace {

// The command line of WORDS, each quoted as the C runtime reads its arguments back.
std::string CommandLineOf(int count, char** words) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    std::string word = words[i];
    if (!line.empty()) line += ' ';
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
      line += word;
      continue;
    }
    line += '"';
    size_t backslashes = 0;
    for (char c : word) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

// Stop with WHAT and the last error.
int Fail(const char* what) {
  std::fprintf(stderr, "test_bbs: %s (error %lu, socket error %d)\n", what, GetLastError(),
               WSAGetLastError());
  return 70;
}

// Write DOOR32.SYS into DIRECTORY for the telnet caller on SOCKET at node NODE, in plain ASCII
// (emulation 0).
bool WriteDoor32(const std::string& directory, SOCKET socket, const char* node) {
  std::string path = directory + "\\DOOR32.SYS";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::fprintf(out,
               "2\r\n%llu\r\n38400\r\nTest BBS 1.0\r\n12\r\nmary-ann van dyke\r\nMAD\r\n10\r\n"
               "45\r\n0\r\n%s\r\n",
               static_cast<unsigned long long>(socket), node);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: test_bbs DROPDIR NODE DOOR [ARGUMENT...]\n");
    return 64;
  }
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return Fail("WSAStartup");
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return Fail("cannot listen");
  }
  std::printf("port %u\n", ntohs(address.sin_port));
  std::fflush(stdout);
  SOCKET caller = accept(listener, nullptr, nullptr);
  if (caller == INVALID_SOCKET) return Fail("accept");
  closesocket(listener);
  if (!WriteDoor32(argv[1], caller, argv[2])) return Fail("cannot write DOOR32.SYS");

  // The door inherits the caller's socket and the BBS's standard output and error, nothing else.
  HANDLE inherited[3] = {reinterpret_cast<HANDLE>(caller), GetStdHandle(STD_OUTPUT_HANDLE),
                         GetStdHandle(STD_ERROR_HANDLE)};
  for (HANDLE handle : inherited) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 1);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string space(size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(space.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
      !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    return Fail("cannot list the inherited handles");
  }
  STARTUPINFOEXA info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = nullptr;
  info.StartupInfo.hStdOutput = inherited[1];
  info.StartupInfo.hStdError = inherited[2];
  info.lpAttributeList = list;
  std::string line = CommandLineOf(argc - 3, argv + 3);
  PROCESS_INFORMATION door{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                      nullptr, nullptr, &info.StartupInfo, &door)) {
    return Fail("cannot start the door");
  }
  DeleteProcThreadAttributeList(list);
  CloseHandle(door.hThread);
  WaitForSingleObject(door.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(door.hProcess, &code);
  std::printf("door ended %lu\n", code);
  std::fflush(stdout);
  closesocket(caller);
  return static_cast<int>(code);
}
