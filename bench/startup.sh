#!/bin/bash
# Start-up time and idle memory of Tavrin beside a bare Qt window with a list, and the
# same window with a menu bar like the program's, measured alternately in the same run
# on a private Xvfb with no window manager.
# Usage: bench/startup.sh [RUNS] [PLAYLIST_ENTRIES]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
# Prints medians: time from launch to the first window mapped, and resident memory 3 s
# after that, with an empty playlist (or one of PLAYLIST_ENTRIES generated entries); then
# the resident memory 3 s into playing a tone (the default audio output, which falls
# back to none on a machine without a sound device).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-15}
entries=${2:-0}
source "$root/bench/common.sh"

mkdir "$work/cwd"
if (( entries > 0 )); then
    make_playlist "$entries" "$work/playlist"
fi


ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=60" -ac 2 -ar 44100 "$work/tone.wav"
mkdir "$work/playing"

for ((i = 0; i < runs; i++)); do
    (cd "$work/playing" && "$build/bench/playlistbench" playing "$work/tone.wav" 2>/dev/null) >>"$work/audio" || true
    "$build/bench/firstmap" 3000 "$build/bench/barewindow" >>"$work/bare" 2>/dev/null
    "$build/bench/firstmap" 3000 "$build/bench/barewindow" menu >>"$work/baremenu" 2>/dev/null
    if [[ -f "$work/playlist" ]]; then cp "$work/playlist" "$work/cwd/ridir29.rbm"; else rm -f "$work/cwd/ridir29.rbm"; fi
    (cd "$work/cwd" && "$build/bench/firstmap" 3000 "$build/src/app/tavrin") >>"$work/tavrin" 2>/dev/null
done

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }
bare_ms=$(field first_map_ms "$work/bare" | median)
tavrin_ms=$(field first_map_ms "$work/tavrin" | median)
bare_kib=$(field rss_kib "$work/bare" | median)
menu_ms=$(field first_map_ms "$work/baremenu" | median)
menu_kib=$(field rss_kib "$work/baremenu" | median)
tavrin_kib=$(field rss_kib "$work/tavrin" | median)
echo "runs: $runs, playlist entries: $entries"
echo "bare Qt window with a list: first window ${bare_ms} ms, RSS $(awk "BEGIN { printf \"%.1f\", $bare_kib / 1024 }") MiB"
echo "the same with a menu bar:   first window ${menu_ms} ms, RSS $(awk "BEGIN { printf \"%.1f\", $menu_kib / 1024 }") MiB"
echo "tavrin:                     first window ${tavrin_ms} ms, RSS $(awk "BEGIN { printf \"%.1f\", $tavrin_kib / 1024 }") MiB"
echo "ratio of first-window times: $(awk "BEGIN { printf \"%.2f\", $tavrin_ms / $bare_ms }")" \
     "(to the window with a menu bar: $(awk "BEGIN { printf \"%.2f\", $tavrin_ms / $menu_ms }"))"
audio_kib=$(field playing_rss_kib "$work/audio" | median)
echo "tavrin playing a tone:      RSS $(awk "BEGIN { printf \"%.1f\", $audio_kib / 1024 }") MiB" \
     "($(grep -c 'loaded=1' "$work/audio") of $runs runs played)"
