#!/bin/bash
# Playlist figures with 100,000 entries (or ENTRIES) in the real main window, beside the
# floor (a bare Qt window whose QListWidget gets the same lines) and beside Tavrin with an
# empty playlist, alternately in the same run on a private Xvfb with no window manager.
# Usage: bench/playlist.sh [RUNS] [ENTRIES]   (after scripts/build.sh)
# Prints medians. Removal selects every other entry (ENTRIES/2 separate runs) and
# triggers 删除 as the Del key would.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
runs=${1:-7}
entries=${2:-100000}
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

for ((i = 0; i < entries; i++)); do printf '/home/user/音乐/专辑 %d/%05d - 曲目.flac\r\n' $((i / 12)) "$i"; done \
    >"$work/full.rbm"
: >"$work/empty.rbm"
mkdir "$work/cwd"

bench=$build/bench/playlistbench
for ((i = 0; i < runs; i++)); do
    "$bench" floor "$work/full.rbm" >>"$work/floor" 2>/dev/null
    (cd "$work/cwd" && "$bench" tavrin "$work/empty.rbm" 2>/dev/null) >>"$work/empty"
    (cd "$work/cwd" && "$bench" tavrin "$work/full.rbm" 2>/dev/null) >>"$work/full"
done

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
m() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" "$work/$2" | median; }
mib() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }

echo "runs: $runs, entries: $entries ($(m removed full) removed by 删除; median of each figure)"
echo "floor, bare window with a QListWidget: loaded and shown $(m load_show_ms floor) ms," \
     "longest stall $(m stall_ms floor) ms, scroll step $(m scroll_step_ms floor) ms (max $(m scroll_max_ms floor))"
echo "tavrin, empty playlist:                loaded and shown $(m load_show_ms empty) ms," \
     "longest stall $(m stall_ms empty) ms"
echo "tavrin, $entries entries:              loaded and shown $(m load_show_ms full) ms" \
     "(reading $(m load_ms full) ms), longest stall $(m stall_ms full) ms"
echo "  memory for the entries: $(mib $(( $(m rss_delta_kib full) - $(m rss_delta_kib empty) ))) MiB"
echo "  scroll step $(m scroll_step_ms full) ms (max $(m scroll_max_ms full))," \
     "select every other entry $(m select_scattered_ms full) ms, select all $(m select_all_ms full) ms," \
     "click one entry $(m select_one_ms full) ms"
echo "  save $(m save_ms full) ms, 删除 of every other entry $(m remove_ms full) ms"
