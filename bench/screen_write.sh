#!/bin/sh
# Time and write calls to put a 64 KiB screen on a localhost TCP connection: through the line as
# the door sends (status before every byte), through the line with OUTBUFF=ON (no per-byte
# status), and by cat copying the same bytes. The write calls are counted twice: by the line's
# own counter (printed by the program) and, when strace is installed, by strace.
# The build directory (default build-bench) is configured with the bench programs (-DCORDAVEL_BENCH=ON)
# in the default optimised build, RelWithDebInfo.
# Usage: bench/screen_write.sh [build-dir] [runs]
set -eu
build=${1:-build-bench}
cmake -S "$(dirname "$0")/.." -B "$build" -DCORDAVEL_TESTS=OFF -DCORDAVEL_BENCH=ON > /dev/null
cmake --build "$build" --target screen_write -j4 > /dev/null
runs=${2:-300}
"$build/screen_write" "$runs"

if ! command -v strace >/dev/null 2>&1; then
  echo "(strace not installed: apt-get install -y strace to count the calls independently)"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for mode in line outbuff cat; do
  strace -ff -qq -e trace=execve,write,writev,sendto,sendmsg -o "$tmp/$mode" \
    "$build/screen_write" 1 "$mode" --quiet
  if [ "$mode" = cat ]; then
    # Only cat's own writes: the trace file of the process that ran cat.
    files=$(grep -l 'execve(".*cat"' "$tmp/$mode".*)
  else
    files=$(ls "$tmp/$mode".*)
  fi
  calls=$(cat $files | grep -cE '^(write|writev|sendto|sendmsg)\(' || true)
  echo "strace: $mode made $calls write calls for one screen"
done
