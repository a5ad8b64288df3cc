#!/bin/bash
# How soon the listener hears what the program does: the sound is recorded from a
# private PulseAudio's null sink while the real player starts a tone, pauses it, plays
# on and turns the volume down (bench_audiolatency), for the player's own options and
# for variants with more mpv options, all in one interleaved run. Printed per step: the
# median ms from the program's call to the change in the recording. The recording path
# adds its own delay, the same for every variant: the floor is pacat starting the same
# tone with a 100 ms buffer (the player's buffer before it was made larger).
# Usage: bench/audiolatency.sh [RUNS] ["option=value ..." ...]   (after ./test.sh or
#   scripts/build.sh -DTAVRIN_TESTS=ON; needs pulseaudio and pulseaudio-utils)
#   e.g. bench/audiolatency.sh 5 "pulse-buffer=100 pipewire-buffer=100"
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/common.sh"
runs=${1:-5}
shift || true
variants=("" "$@")
for tool in pulseaudio pacat parec ffmpeg; do
    command -v "$tool" >/dev/null || { echo "audiolatency.sh needs $tool" >&2; exit 1; }
done

ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=30" -ac 2 -ar 48000 "$work/tone.wav"
mkdir -p "$work/cwd"
export HOME=$work
start_pulse --busy

now() { python3 -c 'import time; print(f"{time.monotonic():.4f}")'; }
# record NAME COMMAND...: runs COMMAND while recording; appends "start pause resume
# volume" (ms after each step; - where the step was not taken) to $work/NAME.
record() {
    local name=$1; shift
    local began
    began=$(now)
    parec -d null.monitor --format=s16le --rate=48000 --channels=2 --latency-msec=5 >"$work/rec.raw" &
    local recorder=$!
    sleep 0.3
    local steps
    if [[ $name == floor ]]; then
        steps="play=$(now) pause=0 resume=0 volume=0"
        timeout 3 pacat --latency-msec=100 --file-format=wav "$work/tone.wav" || true
    else
        steps=$(cd "$work/cwd" && rm -f ridir29.rbm && "$@" 2>/dev/null | tail -1) || echo "run failed: $name" >&2
    fi
    sleep 0.3
    kill $recorder; wait $recorder 2>/dev/null || true
    python3 - "$work/rec.raw" "$began" "$steps" >>"$work/$name" <<'PY'
import array, sys
left = array.array('h', open(sys.argv[1], 'rb').read())[0::2]
began = float(sys.argv[2])
steps = dict(kv.split('=') for kv in sys.argv[3].split()) if '=' in sys.argv[3] else {}
def at(name):  # the sample index of a step's time, or None
    t = float(steps.get(name, 0))
    return int((t - began) * 48000) if t > 0 else None
def ms(index, origin):
    return f'{(index - origin) / 48:.0f}' if index is not None else 'nan'
def first(origin, test):
    for i in range(max(origin, 0), len(left)):
        if test(i):
            return i
    return None
loud = lambda i: abs(left[i]) > 200
def quiet(i):  # 20 ms of silence from here
    return all(abs(x) <= 200 for x in left[i:i + 960]) and i + 960 <= len(left)
def peak(i, n=240):
    return max((abs(x) for x in left[i:i + n]), default=0)
out = []
play, pause, resume, volume = at('play'), at('pause'), at('resume'), at('volume')
out.append(ms(first(play, loud), play) if play is not None else 'nan')
out.append(ms(first(pause, quiet), pause) if pause is not None else 'nan')
out.append(ms(first(resume, loud), resume) if resume is not None else 'nan')
if volume is not None:
    full = peak(volume - 4800, 4800)
    out.append(ms(first(volume, lambda i: i % 48 == 0 and peak(i) < full / 2), volume))
else:
    out.append('nan')
print(' '.join(out))
PY
}

for ((r = 0; r < runs; r++)); do
    record floor
    for v in "${!variants[@]}"; do
        # shellcheck disable=SC2086 # each variant is a list of options
        record "variant$v" "$build/bench/bench_audiolatency" "$work/tone.wav" ${variants[v]}
    done
done

column() { awk -v c="$1" '$c != "nan" { print $c }' "$2" | median; }
echo "runs: $runs; ms from the call to what the recording hears (median; recording path included)"
printf '%-46s %7s %7s %7s %7s\n' "" start pause resume volume
printf '%-46s %7s\n' "floor: pacat, 100 ms buffer" "$(column 1 "$work/floor")"
for v in "${!variants[@]}"; do
    label=${variants[v]:-the player as it is}
    printf '%-46s %7s %7s %7s %7s\n' "$label" "$(column 1 "$work/variant$v")" "$(column 2 "$work/variant$v")" \
        "$(column 3 "$work/variant$v")" "$(column 4 "$work/variant$v")"
done
