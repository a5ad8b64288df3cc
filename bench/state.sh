#!/bin/bash
# Start-up with kept playback state beside the same start without, measured alternately
# in the same run on a private Xvfb with no window manager: a playlist of 10,000 entries,
# with no state folder, and with a state file of 10,000 positions (ten times what the
# program ever writes, as a file from elsewhere could hold) plus the volume.
# Usage: bench/state.sh [RUNS]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
# Then the periodic write's longest window stall, from bench_playbackstate.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-15}
source "$root/bench/common.sh"

mkdir "$work/cwd" "$work/state"
make_playlist 10000 "$work/cwd/ridir29.rbm"
# The state file's name: the playlist folder's device and inode, and the file name's hash.
key=$(printf '%x-%x-%s' "$(stat -c %d "$work/cwd")" "$(stat -c %i "$work/cwd")" \
      "$(printf 'ridir29.rbm' | sha1sum | cut -c1-8)")
{
    printf 'tavrin-state 1\nlast 5000 /home/user/音乐/专辑 416/05000 - 曲目.flac\n'
    for ((i = 0; i < 10000; i++)); do printf 'at 400.000 /home/user/音乐/专辑 %d/%05d - 曲目.flac\n' $((i / 12)) "$i"; done
} >"$work/keyed.state"
printf 'tavrin-state 1\nvolume 40\nmute 0\n' >"$work/player.state"

for ((i = 0; i < runs; i++)); do
    rm -rf "$work/state/tavrin"
    (cd "$work/cwd" && XDG_STATE_HOME="$work/state" "$build/bench/firstmap" 3000 "$build/src/app/tavrin") >>"$work/without" 2>/dev/null
    mkdir -m 0700 "$work/state/tavrin"
    cp "$work/keyed.state" "$work/state/tavrin/$key.state"
    cp "$work/player.state" "$work/state/tavrin/player.state"
    (cd "$work/cwd" && XDG_STATE_HOME="$work/state" "$build/bench/firstmap" 3000 "$build/src/app/tavrin") >>"$work/with" 2>/dev/null
done

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }
without_ms=$(field first_map_ms "$work/without" | median)
with_ms=$(field first_map_ms "$work/with" | median)
echo "runs: $runs, playlist entries: 10000"
echo "no state folder:                       first window ${without_ms} ms"
echo "state file of 10,000 positions:        first window ${with_ms} ms"
echo "ratio: $(awk "BEGIN { printf \"%.2f\", $with_ms / $without_ms }")"
echo "min/max without: $(field first_map_ms "$work/without" | sort -n | sed -n '1p;$p' | paste -sd/)," \
     "with: $(field first_map_ms "$work/with" | sort -n | sed -n '1p;$p' | paste -sd/)"
"$build/bench/bench_playbackstate"
