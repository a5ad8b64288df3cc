#!/bin/bash
# Starts the real program with QT_QPA_PLATFORM=wayland: on a headless Weston it runs on
# native Wayland, stays up and saves its playlist on SIGTERM; with no compositor but an
# X display it falls back to X11 instead of stopping.
# Usage: wayland_test.sh TAVRIN_EXECUTABLE
set -euo pipefail
tavrin=$(realpath "$1")
work=$(mktemp -d -t tavrin-wayland.XXXXXX)
chmod 700 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for log in "$work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done; exit 1; }

# Waits up to 10 s for a condition given as a command.
wait_for() {
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    return 1
}

# Runs Tavrin in a fresh directory whose playlist has LF line ends (a save writes CR LF),
# checks the platform plugin it loaded, ends it with SIGTERM and checks the saved file.
# Usage: run_tavrin NAME PLUGIN ENV...
run_tavrin() {
    local name=$1 plugin=$2
    shift 2
    mkdir "$work/$name"
    printf 'a.wav\nb.wav\n' >"$work/$name/ridir29.rbm"
    (cd "$work/$name" && exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work" \
        QT_QPA_PLATFORM=wayland "$@" "$tavrin" >"$work/$name.log" 2>&1) &
    local pid=$!
    pids+=("$pid")
    wait_for grep -qs "$plugin" "/proc/$pid/maps" || fail "$name: $plugin not loaded"
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "$name: Tavrin stopped"
    kill -TERM "$pid"
    local status=0
    wait "$pid" || status=$?
    [[ $status -eq 0 ]] || fail "$name: exit status $status after SIGTERM"
    [[ $(od -An -c "$work/$name/ridir29.rbm" | tr -d ' \n') == 'a.wav\r\nb.wav\r\n' ]] \
        || fail "$name: playlist not saved"
}

XDG_RUNTIME_DIR=$work weston --backend=headless-backend.so --socket=tavrin-test --width=1024 --height=768 \
    --no-config >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for test -S "$work/tavrin-test" || fail "Weston did not start"
run_tavrin native libqwayland-generic WAYLAND_DISPLAY=tavrin-test

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for test -S "/tmp/.X11-unix/X${display#:}" || fail "Xvfb did not start"
run_tavrin fallback libqxcb WAYLAND_DISPLAY=no-compositor DISPLAY="$display"
echo "wayland ok"
