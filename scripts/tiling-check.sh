#!/bin/bash
# Starts the real program on tiling and plain X11 window managers that ./test.sh does
# not run (i3 tiled, twm; headless sway tiled, under XWayland and native Wayland), and
# writes a screenshot of each to docs/ (docs/desktop-<name>.png) with the window's
# outer geometry, for the desktop table in the notes. Slow (tens of seconds per
# desktop), so it is kept out of ./test.sh.
# Usage: scripts/tiling-check.sh [i3] [twm] [sway] [sway-wayland]   (all when none given)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tavrin=$root/build/src/app/tavrin
work=$(mktemp -d -t tavrin-tiling.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
desktops=("$@")
[[ ${#desktops[@]} -eq 0 ]] && desktops=(i3 twm sway sway-wayland)

playlist() {
    mkdir -p "$1"
    for i in 1 2 3 4 5 6 7 8 9 10 11 12; do printf '/media/第%s首.mp3\r\n' "$i"; done >"$1/ridir29.rbm"
}

# An X11 window manager on a private Xvfb: the program's window tiled or placed by it.
x11_run() {
    local name=$1 wm=("${@:2}")
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/$name.display" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 50); do [[ -s "$work/$name.display" ]] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$work/$name.display")"
    "${wm[@]}" >"$work/$name.log" 2>&1 &
    pids+=($!)
    sleep 1
    playlist "$work/$name.dir"
    (cd "$work/$name.dir" && XDG_RUNTIME_DIR=$work DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent exec "$tavrin") >"$work/$name.tavrin.log" 2>&1 &
    local pid=$!
    pids+=($pid)
    local window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$pid" --name '^Tavrin$' 2>/dev/null | head -n1) && [[ -n $window ]] && break
        sleep 0.2
    done
    sleep 3
    echo "$name: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
    import -window root "$root/docs/desktop-$name.png"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

# Headless sway as an unprivileged user (it refuses root), one output of 1280 x 800.
sway_run() {
    local name=$1 platform=$2
    local run=$work/$name.run
    mkdir -m 700 "$run"
    cat >"$work/$name.config" <<'SWAY'
output HEADLESS-1 resolution 1280x800
xwayland enable
default_border normal
SWAY
    playlist "$work/$name.dir"
    chown -R 65534:65534 "$run" "$work/$name.dir"
    setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME="$work" XDG_RUNTIME_DIR="$run" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman PATH="$PATH" \
        sway -c "$work/$name.config" >"$work/$name.log" 2>&1 &
    pids+=($!)
    local socket=
    for _ in $(seq 100); do
        socket=$(ls "$run" 2>/dev/null | grep -E '^wayland-[0-9]+$' | head -n1) && [[ -n $socket ]] && break
        sleep 0.1
    done
    local ipc
    ipc=$(ls "$run"/sway-ipc.* 2>/dev/null | head -n1)
    # Started by sway itself, so that it has sway's WAYLAND_DISPLAY and, for XWayland,
    # the DISPLAY of the Xwayland that sway starts on demand.
    SWAYSOCK=$ipc swaymsg exec "cd '$work/$name.dir' && QT_QPA_PLATFORM=$platform exec '$tavrin' >'$run/tavrin.log' 2>&1" >/dev/null
    sleep 6
    echo "$name: $(SWAYSOCK=$ipc swaymsg -t get_tree 2>/dev/null | grep -A12 '"name": "Tavrin"' | grep -E '"(width|height)"' | head -n2 | tr -d ' \n')"
    if command -v grim >/dev/null; then
        setpriv --reuid=65534 --regid=65534 --clear-groups env -i XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY="$socket" \
            grim "$run/screen.png" && cp "$run/screen.png" "$root/docs/desktop-$name.png"
    fi
    cat "$run/tavrin.log" >&2 || true
}

for desktop in "${desktops[@]}"; do
    case $desktop in
    i3)
        printf 'font pango:monospace 8\nnew_window normal\n' >"$work/i3.config"
        x11_run i3-tiled i3 -c "$work/i3.config" ;;
    twm)
        # Placed at once, not by a click.
        printf 'RandomPlacement\nUsePPosition "on"\n' >"$work/twmrc"
        x11_run twm twm -f "$work/twmrc" ;;
    sway) sway_run sway-xwayland-tiled xcb ;;
    sway-wayland) sway_run sway-wayland-tiled wayland ;;
    *) echo "unknown desktop: $desktop" >&2; exit 2 ;;
    esac
done
