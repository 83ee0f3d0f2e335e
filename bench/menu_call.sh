#!/bin/sh
# A long call against the release build of the door: memory at 100, 500 and 2,000 passes of the
# instructions and the menu, the menu's paint time beside cat, and the system calls of a pass.
#
#   bench/menu_call.sh [BUILD_DIR] [--variants] [options of bench/menu_call.py]
#
# BUILD_DIR (default build-release) is configured and built with CMAKE_BUILD_TYPE=Release.
# --variants also builds the door linked with -static-libstdc++ -static-libgcc and fully -static
# (in BUILD_DIR-static-libstdcxx and BUILD_DIR-static) and measures them headless, measures the
# release door in the C locale, and, for scale, cat and three minimal copy programs (C, C++, and
# C++ linked statically): where the memory goes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=build-release
case "${1:-}" in
  -*|"") ;;
  *) build=$1; shift ;;
esac
variants=no
if [ "${1:-}" = "--variants" ]; then
  variants=yes
  shift
fi
python=/usr/bin/python3

configure() {  # configure DIR and build the door there; $2: linker flags
  cmake -S "$source_dir" -B "$1" -DCMAKE_BUILD_TYPE=Release -DCORDAVEL_TESTS=OFF \
    "-DCMAKE_EXE_LINKER_FLAGS=$2" > /dev/null
  cmake --build "$1" --target cordavel -j8 > /dev/null 2>&1 || cmake --build "$1" --target cordavel
}

configure "$build" ""
echo "== release build, dynamically linked (the default)"
"$python" "$here/menu_call.py" "$build/cordavel" "$@"

if [ "$variants" = yes ]; then
  configure "$build-static-libstdcxx" "-static-libstdc++ -static-libgcc"
  configure "$build-static" "-static"
  echo
  echo "== the same door with the C++ runtime linked in (-static-libstdc++ -static-libgcc)"
  "$python" "$here/menu_call.py" "$build-static-libstdcxx/cordavel" --sysop headless --no-cat \
    --syscalls 0 "$@"
  echo
  echo "== the same door fully static (-static)"
  "$python" "$here/menu_call.py" "$build-static/cordavel" --sysop headless --no-cat \
    --syscalls 0 "$@"
  echo
  echo "== the release door headless in the C locale (no locale files loaded)"
  "$python" "$here/menu_call.py" "$build/cordavel" --sysop headless --no-cat --syscalls 0 \
    --locale C "$@"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  cat > "$scratch/copy.c" <<'PROGRAM'
#include <unistd.h>
int main(void) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(0, buffer, sizeof buffer)) > 0)
    if (write(1, buffer, (size_t)n) < 0) return 1;
  return 0;
}
PROGRAM
  cat > "$scratch/copy.cpp" <<'PROGRAM'
#include <unistd.h>
#include <string>
int main() {
  std::string buffer(4096, '\0');
  ssize_t n;
  while ((n = read(0, buffer.data(), buffer.size())) > 0)
    if (write(1, buffer.data(), static_cast<size_t>(n)) < 0) return 1;
}
PROGRAM
  cc -O2 -o "$scratch/copy_in_c" "$scratch/copy.c"
  g++ -O2 -o "$scratch/copy_in_cxx" "$scratch/copy.cpp"
  g++ -O2 -static -o "$scratch/copy_in_cxx_static" "$scratch/copy.cpp"
  echo
  echo "== for scale: programs that only copy standard input to standard output"
  "$python" "$here/menu_call.py" --idle "$(command -v cat)" "$scratch/copy_in_c" \
    "$scratch/copy_in_cxx" "$scratch/copy_in_cxx_static"
fi
