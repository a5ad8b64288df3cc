#!/bin/bash
# One entry of 10 MB (or CHARS characters) among ten ordinary ones, in the real main
# window on a private Xvfb with no window manager: time to the first window, the longest
# stall of the window after it, on a click of that entry and when the caption is set to
# it, and the memory.
# Usage: bench/longentry.sh [RUNS] [CHARS]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
# Prints medians.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
runs=${1:-5}
chars=${2:-10000000}
source "$root/bench/common.sh"

make_playlist 5 "$work/long.rbm"
{ printf '/home/user/音乐/'; head -c "$chars" /dev/zero | tr '\0' 'a'; printf '.flac\r\n'; } >>"$work/long.rbm"
make_playlist 5 "$work/tail.rbm"
cat "$work/tail.rbm" >>"$work/long.rbm"
mkdir "$work/cwd"

for ((i = 0; i < runs; i++)); do
    (cd "$work/cwd" && "$build/bench/playlistbench" longentry "$work/long.rbm" 2>/dev/null) >>"$work/out"
done

m() { sed "s/^/ /" "$work/out" | sed -n "s/.* $1=\([0-9.]*\).*/\1/p" | median; }
echo "runs: $runs, one entry of $(m entry_chars) characters among 10 (median of each figure)"
echo "loaded and shown $(m load_show_ms) ms (reading $(m load_ms) ms), longest stall after it $(m stall_ms) ms"
echo "longest stall on a click of that entry $(m click_stall_ms) ms, on setting the caption to it" \
     "$(m caption_stall_ms) ms"
mib() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }
echo "memory: $(mib "$(m rss_delta_kib)") MiB more than before the window, peak $(mib "$(m peak_rss_kib)") MiB resident"
