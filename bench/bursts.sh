#!/bin/bash
# The window's longest stall through two bursts, beside the idle floor of the same run:
# an end-of-stream run over ENTRIES short tones (0.05 s each), and a double-click on
# each of them in quick succession (see bench_bursts.cpp). A fresh process per run.
# Usage: bench/bursts.sh [RUNS] [ENTRIES]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/common.sh"
runs=${1:-3}
entries=${2:-1000}

mkdir "$work/media" "$work/cwd"
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=0.05" -ac 2 -ar 44100 "$work/media/tone.wav"
for ((i = 0; i < entries; i++)); do
    f=$(printf '%s/media/%04d.wav' "$work" "$i")
    ln "$work/media/tone.wav" "$f"
    printf '%s\r\n' "$f"
done >"$work/list.rbm"
for ((i = 0; i < runs; i++)); do
    (cd "$work/cwd" && rm -f ridir29.rbm && "$build/bench/bench_bursts" "$work/list.rbm" 2>/dev/null) \
        >>"$work/runs" || echo "run failed" >&2
done

field() { sed -n "s/.*$1=\([0-9.-]*\).*/\1/p" "$work/runs"; }
echo "runs: $runs, entries: $entries, load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'idle floor %s ms\n' "$(field idle_ms | median)"
printf 'end-of-stream run: longest stall %s ms (GUI thread busy %s ms of it), %s s, %s entries started\n' \
    "$(field eos_stall_ms | median)" "$(field eos_cpu_ms | median)" "$(field eos_s | median)" "$(field eos_started | median)"
printf 'double-click burst: longest stall %s ms (GUI thread busy %s ms of it), %s s\n' \
    "$(field click_stall_ms | median)" "$(field click_cpu_ms | median)" "$(field click_s | median)"
