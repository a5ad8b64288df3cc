#!/bin/bash
# Drops of big trees: the longest window stall while a folder of 200,000 empty files (or
# FILES) and the whole file system "/" are dropped on the main window, and while the
# picker opens on them, each beside the idle floor of the same run.
# Usage: bench/drop.sh [FILES]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
files=${1:-200000}
build=${TAVRIN_BUILD_DIR:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "/" first: the made folder would be part of it.
"$build/bench/bench_drop" /
mkdir "$work/many"
(cd "$work/many" && seq 0 $((files - 1)) | sed 's/$/ - 曲目.flac/' | xargs -d '\n' touch)
echo "made $(ls "$work/many" | wc -l) files in $work/many"
"$build/bench/bench_drop" "$work/many"
