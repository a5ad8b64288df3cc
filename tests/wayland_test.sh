#!/bin/bash
# Starts the real program with QT_QPA_PLATFORM=wayland: on a headless Weston it runs on
# native Wayland, stays up and saves its playlist on SIGTERM; with no compositor but an
# X display it falls back to X11 instead of stopping. Then with input, on Weston's X11
# backend inside the Xvfb (xdotool drives Weston's pointer): the window's own title bar
# moves it when dragged, its border resizes it, its minimise button takes it off the
# screen and its close button ends the program as the frame's did, the playlist saved.
# The window is found on the screen as what differs from the empty desktop.
# Usage: wayland_test.sh TAVRIN_EXECUTABLE   (TAVRIN_KEEP_SHOTS=DIR: a failed run's pictures go there)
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
fail() { echo "FAIL: $*" >&2; [[ -n "${TAVRIN_KEEP_SHOTS:-}" ]] && cp "$work"/*.png "$TAVRIN_KEEP_SHOTS"/; for log in "$work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done; exit 1; }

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

XDG_RUNTIME_DIR=$work DISPLAY=$display weston --backend=x11-backend.so --use-pixman --width=1000 --height=740 \
    --socket=tavrin-x11 --no-config >"$work/weston-x11.log" 2>&1 &
pids+=($!)
wait_for test -S "$work/tavrin-x11" || fail "Weston on X11 did not start"
# Weston's X11 backend learns where the X pointer is only when the pointer enters its
# window (EnterNotify); after that it moves its own pointer by each motion's difference
# from the one before, and it ignores an entry made with a button held. A pointer that
# was already inside when Weston mapped its window, or whose entry came before Weston
# had its output, leaves Weston's pointer elsewhere (its start, top left), and every
# later move and press lands off by that much: on the panel, or nowhere. So the pointer
# leaves Weston's window (the Xvfb is larger) and comes back in at X Y before each
# picture, press and drag, which puts Weston's pointer exactly there.
XVFB_CORNER=(1023 767)
point() {
    DISPLAY=$display xdotool mousemove "${XVFB_CORNER[@]}" sleep 0.2 mousemove "$1" "$2" sleep 0.2
}
# A picture of Weston's output below its panel (whose clock changes), its pointer parked
# in the bottom left corner below the picture, where Weston never puts a window of this size.
shot() {
    point 1 738
    sleep 0.5
    DISPLAY=$display import -window root -crop 1000x700+0+32 +repage "$work/$1.png"
}
# The window's rectangle on the screen, "W H X Y": where the picture differs from the
# empty desktop's.
window_rect() {
    convert "$work/desktop.png" "$work/$1.png" -compose difference -composite -colorspace gray -threshold 5% \
        -format '%@\n' info: 2>/dev/null | sed -E 's/^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$/\1 \2 \3 \4/;t;s/.*/0 0 0 0/'
}
# Presses the left button at X Y, moves it by DX DY in steps and lets go.
drag() {
    local x=$1 y=$2 dx=$3 dy=$4
    point "$x" "$((y + 32))"
    DISPLAY=$display xdotool mousedown 1 sleep 0.3 \
        mousemove "$((x + dx / 2))" "$((y + 32 + dy / 2))" sleep 0.3 mousemove "$((x + dx))" "$((y + 32 + dy))" \
        sleep 0.3 mouseup 1
    sleep 1
}
click() {
    point "$1" "$(($2 + 32))"
    DISPLAY=$display xdotool click 1
    sleep 1
}
# The desktop once drawn: the same picture twice in a row, not one colour.
for _ in $(seq 20); do
    sleep 0.5
    shot desktop
    [[ $(convert "$work/desktop.png" -format '%k' info:) -gt 1 ]] && [[ -f "$work/desktop-before.png" ]] \
        && compare -metric AE "$work/desktop.png" "$work/desktop-before.png" null: 2>/dev/null && break
    cp "$work/desktop.png" "$work/desktop-before.png"
done
start_input_run() {
    mkdir "$work/$1"
    printf 'a.wav\nb.wav\n' >"$work/$1/ridir29.rbm"
    (cd "$work/$1" && exec env -u DISPLAY XDG_RUNTIME_DIR="$work" WAYLAND_DISPLAY=tavrin-x11 \
        QT_QPA_PLATFORM=wayland "$tavrin" >"$work/$1.log" 2>&1) &
    tavrin_pid=$!
    pids+=("$tavrin_pid")
    sleep 3
    shot "$1-shown"
    read -r w h x y < <(window_rect "$1-shown")
    (( w > 250 && h > 300 )) || fail "$1: window not found on the screen ($w x $h)"
}

start_input_run drag
# The bar, right of the icon and the title's start: dragged (towards the middle of the
# screen, wherever Weston put the window), the window follows.
dx=$(( x > 350 ? -150 : 150 ))
dy=$(( y > 250 ? -80 : 80 ))
drag $((x + 120)) $((y + 15)) $dx $dy
shot drag-moved
read -r w2 h2 x2 y2 < <(window_rect drag-moved)
(( x2 == x + dx && y2 == y + dy && w2 == w )) || fail "drag: window at $x2,$y2 ($w2 x $h2), not moved from $x,$y by $dx,$dy"
# The right border: dragged, the window is wider (and as tall as the layout rule says).
drag $((x2 + w2 - 2)) $((y2 + h2 / 2)) 90 0
shot drag-resized
read -r w3 h3 x3 y3 < <(window_rect drag-resized)
(( w3 > w2 + 60 && x3 == x2 )) || fail "drag: border dragged, window $w3 wide at $x3 (was $w2 at $x2)"
# The close button, in the top right corner: the program ends as by the frame's close.
click $((x3 + w3 - 20)) $((y3 + 16))
status=0
wait_for eval '! kill -0 "$tavrin_pid" 2>/dev/null' || fail "close button: Tavrin still running"
wait "$tavrin_pid" || status=$?
[[ $status -eq 0 ]] || fail "close button: exit status $status"
[[ $(od -An -c "$work/drag/ridir29.rbm" | tr -d ' \n') == 'a.wav\r\nb.wav\r\n' ]] || fail "close button: playlist not saved"

start_input_run minimise
# The minimise button, left of the close button: the window leaves the screen, the
# program goes on.
click $((x + w - 20 - 32)) $((y + 16))
shot minimised
read -r w2 h2 x2 y2 < <(window_rect minimised)
(( w2 < 50 )) || fail "minimise: still on the screen ($w2 x $h2 at $x2,$y2)"
kill -0 "$tavrin_pid" 2>/dev/null || fail "minimise: Tavrin stopped"
kill -TERM "$tavrin_pid"
echo "wayland ok"
