#!/bin/bash
# Shows Tavrin on native Wayland: Weston on its X11 backend inside a private
# Xvfb, Tavrin with QT_QPA_PLATFORM=wayland in a temporary folder, and a picture of the
# Xvfb (Weston's output window) written to OUT.png, 3 s after the start; SCALE is
# QT_SCALE_FACTOR (1 unless given).
# Usage: scripts/wayland-window.sh OUT.png [SCALE]
# Needs xvfb weston imagemagick. Takes about 10 s; not part of ./test.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
out=$(realpath -m "$1")
scale=${2:-1}
work=$(mktemp -d -t tavrin-wayland-window.XXXXXX)
chmod 700 "$work"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
poll() { # poll TENTHS COMMAND...: true once COMMAND succeeds
    local n=$1
    shift
    for ((i = 0; i < n; i++)); do "$@" && return 0; sleep 0.1; done
    return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
poll 100 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")
export XDG_RUNTIME_DIR=$work
weston --backend=x11-backend.so --use-pixman --width=1000 --height=740 --socket=tavrin-shot \
    --no-config >"$work/weston.log" 2>&1 &
pids+=($!)
poll 100 test -S "$work/tavrin-shot" || { cat "$work/weston.log" >&2; exit 1; }

mkdir "$work/run"
printf 'a.wav\nb.wav\n' >"$work/run/ridir29.rbm"
(cd "$work/run" && exec env -u DISPLAY WAYLAND_DISPLAY=tavrin-shot QT_QPA_PLATFORM=wayland \
    QT_SCALE_FACTOR="$scale" XDG_STATE_HOME="$work/state" "$build/src/app/tavrin" >"$work/tavrin.log" 2>&1) &
pids+=($!)
sleep 3
import -window root "$out"
cat "$work/tavrin.log" >&2
echo "$out"
