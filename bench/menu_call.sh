#!/bin/sh
# A long call against the release build of the door: memory at 100, 500 and 2,000 passes of the
# instructions and the menu, the menu's paint time beside cat, and the system calls of a pass.
#
#   bench/menu_call.sh [BUILD_DIR] [options of bench/menu_call.py]
#
# BUILD_DIR (default build-release) is configured and built with CMAKE_BUILD_TYPE=Release.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=build-release
case "${1:-}" in
  -*|"") ;;
  *) build=$1; shift ;;
esac
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORDAVEL_TESTS=OFF > /dev/null
cmake --build "$build" --target cordavel -j4 > /dev/null 2>&1 || cmake --build "$build" --target cordavel
exec /usr/bin/python3 "$here/menu_call.py" "$build/cordavel" "$@"
