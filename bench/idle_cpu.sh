#!/bin/sh
# Processor time of a door waiting 10 seconds for a key on an idle socket line, then the same
# with a wait that ends every quarter of a second (what a serial device's carrier watch costs).
# Usage: bench/idle_cpu.sh [build-dir] [seconds]   (an optimised build: the default RelWithDebInfo)
set -eu
build=${1:-build}
seconds=${2:-10}
echo "socket line:"
"$build/idle_cpu" "$seconds"
echo "serial-style carrier watch (every 250 ms):"
"$build/idle_cpu" "$seconds" watch
echo "the real door at its title prompt:"
/usr/bin/python3 "$(dirname "$0")/idle_door.py" "$(cd "$build" && pwd)/cordavel" "$seconds"
