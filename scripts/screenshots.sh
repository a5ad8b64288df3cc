#!/bin/bash
# Takes screenshots of the real program on a private headless desktop: the main window
# playing a generated video from a small playlist, and the file picker.
# Usage: scripts/screenshots.sh [OUTPUT_DIR]   (default docs/; build first)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-$root/docs}")
source "$root/scripts/desktop.sh"
on_private_desktop "$out"
mkdir -p "$out"
tavrin="${TAVRIN_BUILD_DIR:-$root/build}/src/app/tavrin"
make_work shots

media="$work/音乐"
mkdir -p "$media"
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc=duration=20:size=640x360:rate=25" \
    -f lavfi -i "sine=frequency=440:duration=20" -c:v libx264 -pix_fmt yuv420p -preset ultrafast \
    -c:a aac -shortest "$media/测试视频.mp4"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=660:duration=3" "$media/晚安.wav"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=880:duration=3" "$media/tone.wav"
printf '%s\r\n' "$media/测试视频.mp4" "$media/晚安.wav" "$media/tone.wav" "https://example.invalid/电台.m3u" \
    >"$work/ridir29.rbm"

start_program "$work" "$tavrin"
window=$(wait_window "" --name '^Tavrin$')
[[ -n "$window" ]] || { echo "no window" >&2; exit 1; }
sleep 0.5

# Focus goes from the player to the list, whose first entry is current; Return plays it.
xdotool windowactivate --sync "$window" key --delay 100 Tab Return
sleep 2.5
xdotool mousemove --window "$window" 150 180
sleep 0.5
import -frame -window "$window" "$out/screenshot-main.png"

xdotool windowactivate --sync "$window" key ctrl+o
picker=$(wait_window "$window" --class '^Tavrin$')
[[ -n "$picker" ]] || { echo "no picker" >&2; exit 1; }
sleep 0.5
import -frame -window "$picker" "$out/screenshot-picker.png"
echo "screenshots in $out"
