#!/bin/sh
# Processor time of a door waiting 10 seconds for a key on an idle socket line, then the same
# with a wait that ends every quarter of a second (what a serial device's carrier watch costs),
# then the real door at its title prompt beside cat waiting on a socket.
# Usage: bench/idle_cpu.sh [build-dir] [seconds]
# The build directory (default build-bench) is configured with the bench programs (-DCORDAVEL_BENCH=ON) in
# the default optimised build, RelWithDebInfo.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-bench}
seconds=${2:-10}
cmake -S "$here/.." -B "$build" -DCORDAVEL_TESTS=OFF -DCORDAVEL_BENCH=ON > /dev/null
cmake --build "$build" --target idle_cpu cordavel -j4 > /dev/null
echo "socket line:"
"$build/idle_cpu" "$seconds"
echo "serial-style carrier watch (every 250 ms):"
"$build/idle_cpu" "$seconds" watch
echo "the real door at its title prompt, beside cat:"
/usr/bin/python3 "$here/compare.py" "$build/cordavel" --only idle --runs 1 \
  --idle-seconds "$seconds"
