#!/bin/bash
# The silence between two entries as a listener hears it: the sound is recorded from a
# private PulseAudio's null sink while Tavrin plays entry 1 into entry 2 of a playlist
# (and, after the last, on to the first), and beside it while `mpv` plays the same two
# files with its default gapless audio (`--gapless-audio=weak`) and without it (`=no`, as
# Tavrin played before). A gap is every run of 1 ms or more with |sample| <= 200/32767
# between the first and the last sound; printed: the median over the runs of the
# longest gap, in ms (0: none of 1 ms or more).
# Usage: bench/gapless.sh [RUNS]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON; installs pulseaudio,
# pulseaudio-utils and mpv when missing)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-7}
missing=()
for package in pulseaudio pulseaudio-utils mpv; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
source "$root/bench/common.sh"

ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=2" -ac 2 -ar 44100 "$work/a.wav"
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=660:duration=2" -ac 2 -ar 44100 "$work/b.wav"
ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=660:duration=2" -ac 2 -ar 48000 -c:a libvorbis "$work/b.ogg"

mkdir -p "$work/cwd"
start_pulse --busy

# record NAME COMMAND...: the longest gap of one run, appended to $work/NAME.
record() {
    local name=$1; shift
    parec -d null.monitor --format=s16le --rate=48000 --channels=2 --latency-msec=5 >"$work/rec.raw" &
    local recorder=$!
    sleep 0.3
    (cd "$work/cwd" && rm -f ridir29.rbm && "$@" >/dev/null 2>&1) || echo "run failed: $name" >&2
    sleep 0.2
    kill $recorder; wait $recorder 2>/dev/null || true
    python3 - "$work/rec.raw" >>"$work/$name" <<'PY'
import array, sys
samples = array.array('h', open(sys.argv[1], 'rb').read())
left = samples[0::2]
loud = [i for i, x in enumerate(left) if abs(x) > 200]
if not loud:
    print('nan'); sys.exit()
longest = run = 0
for x in left[loud[0]:loud[-1] + 1]:
    run = run + 1 if abs(x) <= 200 else 0
    longest = max(longest, run)
ms = longest / 48.0
print(f'{ms:.1f}' if ms >= 1 else '0')
PY
}

for ((i = 0; i < runs; i++)); do
    record tavrin-next "$build/bench/bench_gapless" "$work/a.wav" "$work/b.wav" 0
    record tavrin-wrap "$build/bench/bench_gapless" "$work/b.wav" "$work/a.wav" 1
    record tavrin-format "$build/bench/bench_gapless" "$work/a.wav" "$work/b.ogg" 0
    record tavrin-loop "$build/bench/bench_gapless" "$work/a.wav" - 0
    record mpv-weak mpv --no-config --really-quiet --vo=null --gapless-audio=weak "$work/a.wav" "$work/b.wav"
    record mpv-no mpv --no-config --really-quiet --vo=null --gapless-audio=no "$work/a.wav" "$work/b.wav"
    record mpv-format mpv --no-config --really-quiet --vo=null --gapless-audio=weak "$work/a.wav" "$work/b.ogg"
    record mpv-loop bash -c 'timeout 3.5 mpv --no-config --really-quiet --vo=null --loop-playlist=inf "$0" || true' "$work/a.wav"
done

echo "runs: $runs; longest silence between the two tones, ms (median; 0 = none of 1 ms or more)"
printf '%-44s %8s   %s\n' "" "Tavrin" "mpv, same files"
printf '%-44s %8s   %s (weak), %s (no gapless)\n' "a.wav then b.wav (same format)" \
    "$(median <"$work/tavrin-next")" "$(median <"$work/mpv-weak")" "$(median <"$work/mpv-no")"
printf '%-44s %8s\n' "b.wav then a.wav, after the last entry" "$(median <"$work/tavrin-wrap")"
printf '%-44s %8s   %s (weak)\n' "a.wav then b.ogg (48 kHz Vorbis)" \
    "$(median <"$work/tavrin-format")" "$(median <"$work/mpv-format")"
printf '%-44s %8s   %s (--loop-playlist)\n' "a.wav alone, following itself" \
    "$(median <"$work/tavrin-loop")" "$(median <"$work/mpv-loop")"
