#!/bin/bash
# Playlist figures with 100,000 entries (or ENTRIES) in the real main window, beside the
# floor (a bare Qt window whose QListWidget gets the same lines) and beside Tavrin with an
# empty playlist, alternately in the same run on a private Xvfb with no window manager.
# Usage: bench/playlist.sh [RUNS] [ENTRIES]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
# Prints medians. Removal selects every other entry (ENTRIES/2 separate runs) and
# triggers 删除 as the Del key would.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-7}
entries=${2:-100000}
source "$root/bench/common.sh"

make_playlist "$entries" "$work/full.rbm"
: >"$work/empty.rbm"
mkdir "$work/cwd"

bench=$build/bench/playlistbench
for ((i = 0; i < runs; i++)); do
    "$bench" floor "$work/full.rbm" >>"$work/floor" 2>/dev/null
    (cd "$work/cwd" && "$bench" tavrin "$work/empty.rbm" 2>/dev/null) >>"$work/empty"
    (cd "$work/cwd" && "$bench" tavrin "$work/full.rbm" 2>/dev/null) >>"$work/full"
done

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
