#!/bin/bash
# The first play of a session (a tone, a 720p and a 1080p video): the time from the
# double-click on an entry to mpv's
# report that the audio started, and the longest stall of the window's event loop from
# the window shown to 1 s after that, for a double-click 1 s after the window shows and
# for one at once. A fresh process per run, as a user's first play loads libmpv.
# Usage: bench/first_play.sh [RUNS] [mpv option=value ...]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/common.sh"
runs=${1:-11}
shift || true

ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=30" -ac 2 -ar 44100 "$work/tone.wav"
ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=30" -f lavfi -i "sine=duration=30" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -ac 2 "$work/video.mkv"
ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=30" -f lavfi -i "sine=duration=30" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -ac 2 "$work/video1080.mkv"
mkdir "$work/cwd"
for ((i = 0; i < runs; i++)); do
    for media in tone.wav video.mkv video1080.mkv; do
        for delay in 1000 0; do
            (cd "$work/cwd" && "$build/bench/bench_first_play" "$work/$media" "$delay" "$@" 2>/dev/null) \
                >>"$work/$media-$delay" || echo "run failed ($media, delay $delay)" >&2
        done
    done
done

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }
echo "runs: $runs${*:+, options: $*}"
for media in tone.wav video.mkv video1080.mkv; do
  for delay in 1000 0; do
    f=$work/$media-$delay
    printf '%-13s double-click %4s ms after the window shows: first audio %6s ms, longest stall %6s ms (before the click %s ms, after %s ms, the GUI thread busy %s ms of it), the double-click itself %s ms\n' \
        "$media" "$delay" "$(field click_to_audio_ms "$f" | median)" "$(field 'stall_ms' "$f" | median)" \
        "$(field stall_before_ms "$f" | median)" "$(field stall_after_ms "$f" | median)" "$(field stall_cpu_ms "$f" | median)" \
        "$(field dblclick_ms "$f" | median)"
  done
done
