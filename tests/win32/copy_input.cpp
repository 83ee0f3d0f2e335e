// A command for the Windows printer's and order hook's tests: what it reads on standard input
// goes into the file its first argument names; it exits with the second argument's number (0
// without one). A third argument names a handle of the starting process: the file then ends with
// "handle N: inherited" or "handle N: not inherited", which tells whether the command was given
// more than its pipe.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  // The bytes as they come: no CR LF turned into LF.
  _setmode(_fileno(stdin), _O_BINARY);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 70;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) std::fwrite(chunk, 1, got, out);
  if (argc > 3) {
    auto handle = reinterpret_cast<HANDLE>(std::strtoull(argv[3], nullptr, 10));
    DWORD flags = 0;
    std::fprintf(out, "handle %s: %s", argv[3],
                 GetHandleInformation(handle, &flags) ? "inherited" : "not inherited");
  }
  std::fclose(out);
  return argc > 2 ? std::atoi(argv[2]) : 0;
}
