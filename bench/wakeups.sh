#!/bin/bash
# How often the playing program wakes up: voluntary context switches (a thread that
# slept and was woken; preemption by a busy machine is left out) a second per thread and CPU
# time, while it plays a tone into a private PulseAudio server's null sink, beside the
# same tone played by pacat (the floor: a bare PulseAudio client) and by ffplay (a peer),
# all in one interleaved run. Medians over RUNS; each run samples 10 s, from 5 s into
# playing.
# Usage: bench/wakeups.sh [RUNS] ["option=value ..." ...]   (needs pulseaudio,
#   pulseaudio-utils and ffmpeg; after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
#   e.g. bench/wakeups.sh 5 "audio-buffer=0.5" "pulse-buffer=500"
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/common.sh"
runs=${1:-5}
shift || true
variants=("" "$@")

for tool in pulseaudio pacat ffmpeg ffplay; do
    command -v "$tool" >/dev/null || { echo "wakeups.sh needs $tool" >&2; exit 1; }
done
mkdir "$work/playing"
export BENCH_HOLD_MS=40000 # playlistbench plays this long, well past the sample (then killed)
export HOME=$work
# No stream keeps the sink busy: the program's own requests set its pace, as on a
# desktop where nothing else plays.
start_pulse
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=60" -ac 2 -ar 48000 "$work/tone.wav"

# sample PID: one line per thread name, "name switches cpu_ticks", over 10 s.
snapshot() {
    local task
    for task in /proc/"$1"/task/*; do
        printf '%s\t%s\t%s\n' "$(tr ' ' _ <"$task/comm")" \
            "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status")" \
            "$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$task/stat")"
    done 2>/dev/null | sort
}
sample() {
    snapshot "$1" >"$work/before"
    sleep 10
    snapshot "$1" >"$work/after"
    # Threads by name, summed (a name may be shared by several threads).
    awk -F'\t' -v hz="$(getconf CLK_TCK)" '
        NR == FNR { s0[$1] += $2; c0[$1] += $3; next }
        { s1[$1] += $2; c1[$1] += $3 }
        END {
            for (n in s1) { ds = (s1[n] - s0[n]) / 10; dc = (c1[n] - c0[n]) * 1000 / hz / 10; total += ds; cpu += dc
                            if (ds >= 1) printf "thread %s %.1f\n", n, ds }
            printf "total %.1f\ncpu %.1f\n", total, cpu
        }' "$work/before" "$work/after"
}

measure() { # measure LABEL COMMAND...: starts COMMAND, samples it from 5 s in.
    local label=$1
    shift
    start_program "$work/playing" "$@"
    sleep 5
    if kill -0 "$pid" 2>/dev/null; then
        sample "$pid" | sed "s/^/$label\t/" >>"$work/figures"
    else
        echo "$label: ended early" >&2
    fi
    kill -0 "$pid" 2>/dev/null || echo "$label: ended within the sample" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}

for ((r = 0; r < runs; r++)); do
    measure "floor: pacat" pacat --file-format=wav "$work/tone.wav"
    measure "peer: ffplay" ffplay -nodisp -loglevel quiet "$work/tone.wav"
    for v in "${!variants[@]}"; do
        # shellcheck disable=SC2086 # each variant is a list of options
        measure "tavrin ${variants[v]}" "$build/bench/playlistbench" playing "$work/tone.wav" \
            ${variants[v]}
    done
done

echo "runs: $runs; medians a second while playing a tone (wake-ups; CPU ms)"
labels=("floor: pacat" "peer: ffplay")
for v in "${!variants[@]}"; do labels+=("tavrin ${variants[v]}"); done
for label in "${labels[@]}"; do
    total=$(awk -F'\t' -v l="$label" '$1 == l && $2 ~ /^total / { sub(/^total /, "", $2); print $2 }' "$work/figures" | median)
    cpu=$(awk -F'\t' -v l="$label" '$1 == l && $2 ~ /^cpu / { sub(/^cpu /, "", $2); print $2 }' "$work/figures" | median)
    printf '%-40s %7s wake-ups/s  %6s ms/s CPU\n' "$label" "$total" "$cpu"
    awk -F'\t' -v l="$label" '$1 == l && $2 ~ /^thread / { split($2, f, " "); n[f[2]] = n[f[2]] " " f[3] }
        END { for (t in n) print t, n[t] }' "$work/figures" |
        while read -r name values; do
            printf '    %-36s %7s\n' "$name" "$(tr ' ' '\n' <<<"$values" | median)"
        done
done
