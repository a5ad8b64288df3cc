#!/bin/bash
# The cost of the video path: Tavrin beside `mpv --vo=x11` (Debian's mpv, installed by
# this script when missing), each playing 720p60 and 1080p60 H.264 test videos in a
# small and a large area on a private headless display. Prints medians of the CPU
# seconds per second of playback (utime + stime from /proc/PID/stat, over 8 s after 2 s
# of warming up), the X server's own in the same 8 s, and the frames mpv dropped then
# (decoder-frame-drop-count: dropped by the decoder to catch up; frame-drop-count: by the
# video output). Tavrin runs twice: as it is (frames through X11 shared memory into a
# window of the video's own) and with TAVRIN_VIDEO=image (frames painted by Qt).
# Usage: bench/video.sh [RUNS]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-3}
if ! command -v mpv >/dev/null; then
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q mpv
fi
export TAVRIN_SCREEN=1920x1200x24
source "$root/bench/common.sh"

# Generated once and kept beside the build.
media=$build/bench/media
mkdir -p "$media"
for size in 1280x720 1920x1080; do
    [[ -f "$media/$size.mkv" ]] && continue
    ffmpeg -v error -nostdin -f lavfi -i "testsrc2=size=$size:rate=60:duration=14" \
        -f lavfi -i "sine=frequency=440:duration=14" -c:v libx264 -preset veryfast -pix_fmt yuv420p \
        -c:a aac -ac 2 "$media/$size.tmp.mkv"
    mv "$media/$size.tmp.mkv" "$media/$size.mkv"
done

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure NAME COMMAND...: starts a player serving IPC on $work/sock, waits until it
# plays (for Tavrin, until it prints "area=WxH"), measures, stops it; appends one line
# of figures to $work/NAME.
measure() {
    local name=$1; shift
    rm -f "$work/sock" "$work/out"
    "$@" >"$work/out" 2>/dev/null &
    local pid=$! i
    for ((i = 0; i < 400; i++)); do
        if [[ -S "$work/sock" ]] && { [[ $name == mpv* ]] || grep -q '^area=' "$work/out"; }; then break; fi
        sleep 0.05
    done
    sleep 2
    local before after drops_before drops
    drops_before=$("$build/bench/mpvipc" "$work/sock" decoder-frame-drop-count frame-drop-count | cut -d= -f2)
    before=$(cpu_ticks "$pid")
    local server_before server_after
    server_before=$(cpu_ticks "$TAVRIN_XSERVER_PID")
    sleep 8
    after=$(cpu_ticks "$pid")
    server_after=$(cpu_ticks "$TAVRIN_XSERVER_PID")
    drops=$("$build/bench/mpvipc" "$work/sock" decoder-frame-drop-count frame-drop-count | cut -d= -f2 \
        | paste - <(echo "$drops_before") | awk '{ printf "%s=%d ", NR == 1 ? "decoder_drops" : "output_drops", $1 - $2 }')
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    echo "cpu=$(awk "BEGIN { printf \"%.3f\", ($after - $before) / $ticks / 8 }")" \
        "xcpu=$(awk "BEGIN { printf \"%.3f\", ($server_after - $server_before) / $ticks / 8 }")" \
        "$drops $(grep '^area=' "$work/out")" \
        >>"$work/$name"
}

mkdir "$work/cwd"
cd "$work/cwd"
# Window sizes whose player areas are small (the program's first size) and large.
declare -A window=([small]="310 440" [large]="1283 1500")
for ((r = 0; r < runs; r++)); do
    for size in 1280x720 1920x1080; do
        for area in small large; do
            # shellcheck disable=SC2086 # width and height
            measure "tavrin-$size-$area" "$build/bench/bench_video" "$media/$size.mkv" ${window[$area]} "$work/sock"
            # shellcheck disable=SC2086
            measure "image-$size-$area" env TAVRIN_VIDEO=image "$build/bench/bench_video" "$media/$size.mkv" \
                ${window[$area]} "$work/sock"
            # mpv in a window of the size the player area had.
            geometry=$(tail -n1 "$work/tavrin-$size-$area" | sed -n 's/.*area=\([0-9x]*\).*/\1/p')
            measure "mpv-$size-$area" mpv --no-config --vo=x11 --audio-fallback-to-null=yes \
                --geometry="${geometry:-640x360}+0+0" --input-ipc-server="$work/sock" "$media/$size.mkv"
        done
    done
done

field() { sed -n "s/^\(.* \)\{0,1\}$1=\([0-9.]*\).*/\2/p" "$2"; }
echo "runs: $runs; medians over 8 s of playback (CPU s/s = CPU seconds per second of the"
echo "player + of the X server; drops = frames dropped in those 8 s by the decoder + by the"
echo "video output, 60 fps; ratio = Tavrin's player + server CPU over mpv's, same run)"
cell() { echo "$(field cpu "$1" | median) + $(field xcpu "$1" | median) ($(field decoder_drops "$1" | median) + $(field output_drops "$1" | median))"; }
total() { echo "$(field cpu "$1" | median) $(field xcpu "$1" | median)" | awk '{ print $1 + $2 }'; }
printf '%-10s %-6s %-10s %-22s %-22s %-22s %s\n' video area "size" "Tavrin" "Tavrin, image" "mpv --vo=x11" ratio
for size in 1280x720 1920x1080; do
    for area in small large; do
        t=$work/tavrin-$size-$area i=$work/image-$size-$area m=$work/mpv-$size-$area
        printf '%-10s %-6s %-10s %-22s %-22s %-22s %s\n' "$size" "$area" \
            "$(tail -n1 "$t" | sed -n 's/.*area=\([0-9x]*\).*/\1/p')" "$(cell "$t")" "$(cell "$i")" "$(cell "$m")" \
            "$(awk -v t="$(total "$t")" -v m="$(total "$m")" 'BEGIN { printf "%.2f", t / m }')"
    done
done
