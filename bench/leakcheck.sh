#!/bin/bash
# LeakSanitizer over one start, play, close cycle of the sanitizer build (build-san, made
# by ./test.sh): starts the program on a private headless desktop with a one-entry
# playlist, plays it with the keyboard, closes the window, and prints the leaks found,
# split into those with a frame in Tavrin's own code and those wholly inside system
# libraries.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/desktop.sh"
on_private_desktop "$@"
tavrin=$root/build-san/src/app/tavrin
make_work leaks
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=1" "$work/tone.wav"
printf '%s\r\n' "$work/tone.wav" >"$work/ridir29.rbm"

symbolizer=$(ls /usr/bin/llvm-symbolizer* 2>/dev/null | head -n1 || true)
start_program "$work" env ASAN_OPTIONS=detect_leaks=1 ASAN_SYMBOLIZER_PATH="$symbolizer" \
    LSAN_OPTIONS=report_objects=0 "$tavrin" >"$work/report.txt" 2>&1
window=$(wait_window "" --name '^Tavrin$')
[[ -n "$window" ]] || { echo "no window" >&2; exit 1; }
xdotool windowactivate --sync "$window" key --delay 100 Tab Return
sleep 3
xdotool windowactivate --sync "$window" key alt+F4
wait_program || true

# One block per leak: "Direct/Indirect leak of N byte(s)" followed by its frames.
awk -v src="$root/src/" '
    /^(Direct|Indirect) leak of/ { if (block != "") emit(); block = $0; bytes = $4; ours = 0; next }
    block != "" && /^ +#[0-9]+ / { block = block "\n" $0; if ($1 != "#0" && index($0, src) > 0) ours = 1; next }
    block != "" && /^$/ { emit(); block = "" }
    function emit() { if (ours) { o++; ob += bytes; print block "\n" } else { s++; sb += bytes } }
    END {
        if (block != "") emit()
        printf "leaks in Tavrin code: %d (%d bytes)\n", o, ob
        printf "leaks inside system libraries only: %d (%d bytes)\n", s, sb
    }' "$work/report.txt"
grep -E "^SUMMARY" "$work/report.txt" || echo "SUMMARY: no leaks reported"
