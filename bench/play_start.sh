#!/bin/bash
# The first play and the memory while playing a tone: medians over fresh processes of
# bench_play_start, each started in an empty folder.
# Usage: bench/play_start.sh [RUNS]   (after scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-9}
source "$root/bench/common.sh"

ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=60" -ac 2 -ar 44100 "$work/tone.wav"
mkdir "$work/cwd"
for ((i = 0; i < runs; i++)); do
    (cd "$work/cwd" && "$build/bench/bench_play_start" "$work/tone.wav" 2>/dev/null) >>"$work/runs" \
        || echo "run failed" >&2
done

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$work/runs"; }
mib() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }
echo "runs: $runs (of which $(wc -l <"$work/runs") played)"
echo "first play (Enter to the file open): $(field first_play_ms | median) ms"
echo "3 s into a tone: RSS $(mib "$(field rss_kib | median)") MiB, PSS $(mib "$(field pss_kib | median)") MiB"
