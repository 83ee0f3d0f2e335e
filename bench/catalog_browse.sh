#!/bin/sh
# Time per item screen and resident memory of the catalogue browser paging through catalogues of
# 1,000, 10,000 and 100,000 items.
# Usage: bench/catalog_browse.sh [build-dir] [items...]   (an optimised build: the default RelWithDebInfo)
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
"$build/catalog_browse" "$@"
