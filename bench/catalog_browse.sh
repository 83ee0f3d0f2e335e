#!/bin/sh
# Time per item screen and resident memory of the catalogue browser paging through catalogues of
# 1,000, 10,000 and 100,000 items.
# The build directory (default build-bench) is configured with the bench programs (-DCORDAVEL_BENCH=ON)
# in the default optimised build, RelWithDebInfo.
# Usage: bench/catalog_browse.sh [build-dir] [items...]
set -eu
build=${1:-build-bench}
cmake -S "$(dirname "$0")/.." -B "$build" -DCORDAVEL_TESTS=OFF -DCORDAVEL_BENCH=ON > /dev/null
cmake --build "$build" --target catalog_browse -j4 > /dev/null
[ $# -gt 0 ] && shift
"$build/catalog_browse" "$@"
