// The door's program entry.
#include <cstdio>

int main() {
  std::puts("cordavel " CORDAVEL_VERSION);
  return 0;
}
