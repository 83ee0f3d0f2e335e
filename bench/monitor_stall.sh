#!/bin/sh
# The caller's menu paint with and without a watcher that never reads: bench/monitor_stall.py
# against the release build of the door.
#
#   bench/monitor_stall.sh [BUILD_DIR] [--passes N]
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
/usr/bin/python3 "$here/monitor_stall.py" "$build/cordavel" "$@"
