#!/bin/bash
# Start-up time and idle memory of Tavrin beside a bare Qt window with a list, measured
# alternately in the same run on a private Xvfb with no window manager.
# Usage: bench/startup.sh [RUNS] [PLAYLIST_ENTRIES]   (after ./test.sh or scripts/build.sh)
# Prints medians: time from launch to the first window mapped, and resident memory 3 s
# after that, with an empty playlist (or one of PLAYLIST_ENTRIES generated entries).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
runs=${1:-15}
entries=${2:-0}
work=$(mktemp -d -t tavrin-bench.XXXXXX)
xvfb_pid=
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

mkdir "$work/cwd"
if (( entries > 0 )); then
    for ((i = 0; i < entries; i++)); do printf '/home/user/音乐/专辑 %d/%05d - 曲目.flac\r\n' $((i / 12)) "$i"; done \
        >"$work/playlist"
fi

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

for ((i = 0; i < runs; i++)); do
    "$build/bench/firstmap" 3000 "$build/bench/barewindow" >>"$work/bare" 2>/dev/null
    if [[ -f "$work/playlist" ]]; then cp "$work/playlist" "$work/cwd/ridir29.rbm"; else rm -f "$work/cwd/ridir29.rbm"; fi
    (cd "$work/cwd" && "$build/bench/firstmap" 3000 "$build/src/app/tavrin") >>"$work/tavrin" 2>/dev/null
done

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }
bare_ms=$(field first_map_ms "$work/bare" | median)
tavrin_ms=$(field first_map_ms "$work/tavrin" | median)
bare_kib=$(field rss_kib "$work/bare" | median)
tavrin_kib=$(field rss_kib "$work/tavrin" | median)
echo "runs: $runs, playlist entries: $entries"
echo "bare Qt window with a list: first window ${bare_ms} ms, RSS $(awk "BEGIN { printf \"%.1f\", $bare_kib / 1024 }") MiB"
echo "tavrin:                     first window ${tavrin_ms} ms, RSS $(awk "BEGIN { printf \"%.1f\", $tavrin_kib / 1024 }") MiB"
echo "ratio of first-window times: $(awk "BEGIN { printf \"%.2f\", $tavrin_ms / $bare_ms }")"
