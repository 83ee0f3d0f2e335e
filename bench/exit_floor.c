/* The floor under a door's hang-up to exit: a program that blocks on the caller's line (its
   standard input) and exits at its end, holding ANON_KB of memory of its own, written, and
   FILE_KB of FILE mapped and read, as a door's resident set holds them.

     exit_floor [ANON_KB FILE_KB FILE]                                                        */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char** argv) {
  size_t anon = argc > 3 ? strtoul(argv[1], NULL, 10) * 1024 : 0;
  size_t file = argc > 3 ? strtoul(argv[2], NULL, 10) * 1024 : 0;
  volatile unsigned sum = 0;
  if (anon > 0) {
    char* own = mmap(NULL, anon, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (own == MAP_FAILED) return 2;
    memset(own, 1, anon);
  }
  if (file > 0) {
    int fd = open(argv[3], O_RDONLY);
    if (fd < 0) return 2;
    const volatile char* mapped = mmap(NULL, file, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return 2;
    close(fd);
    for (size_t at = 0; at < file; at += 4096) sum += mapped[at];
  }
  char buffer[4096];
  for (;;) {
    struct pollfd in = {0, POLLIN, 0};
    poll(&in, 1, -1);
    if (read(0, buffer, sizeof buffer) <= 0) _exit(0);
  }
}
