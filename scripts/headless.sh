#!/bin/bash
# Runs a command on a private headless desktop: Xvfb, a window manager with a system
# tray, a private XDG_RUNTIME_DIR and a zh_CN.UTF-8 locale for the locale tests.
# Usage: scripts/headless.sh [--no-wm | --xfce] COMMAND [ARGS...]
# The window manager is jwm with its tray (XEmbed). --xfce starts XFCE instead: xfwm4
# and xfce4-panel with its systray plugin, on a private session D-Bus, where the tray
# icon goes through the StatusNotifier protocol. --no-wm leaves the window manager out
# (for timing how fast a window maps). TAVRIN_DESKTOP=xfce does what --xfce does.
# In the command, TAVRIN_DESKTOP names the desktop (jwm, xfce or none), and under XFCE
# TAVRIN_TRAY_PID is the panel's process, which holds the tray.
# TAVRIN_SCREEN sets the screen (WIDTHxHEIGHTxDEPTH, 1280x800x24 unless set).
set -euo pipefail
[[ -n "${TAVRIN_HEADLESS_TRACE:-}" ]] && set -x
desktop=${TAVRIN_DESKTOP:-jwm}
case "${1:-}" in
    --no-wm) desktop=none; shift ;;
    --xfce) desktop=xfce; shift ;;
esac
export TAVRIN_DESKTOP=$desktop

work=${TAVRIN_HEADLESS_WORK:-$(mktemp -d -t tavrin-headless.XXXXXX)}
# XFCE's panel finds its StatusNotifier items through a session bus of its own. The bus
# starts xfconfd, which must see the private home: set it before the bus starts. The
# accessibility bus is left out.
if [[ "$desktop" == xfce && -z "${TAVRIN_HEADLESS_WORK:-}" ]]; then
    export TAVRIN_HEADLESS_WORK=$work NO_AT_BRIDGE=1
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
    exec dbus-run-session -- "$0" "$@"
fi
# What the program keeps between runs (positions, volume, mute; the launcher's playlist)
# stays with this desktop: a test that mutes must not mute the user's next run.
export XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data"
xvfb_pid=
wm_pids=()
cleanup() {
    local pid
    for pid in "${wm_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

wait_for_wm() {
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
    done
    echo "$1 did not start" >&2
    cat "$work/$1.log" >&2
    exit 1
}

# -displayfd picks a free display without races; -noreset keeps the server steady while
# clients come and go.
Xvfb -displayfd 3 -screen 0 "${TAVRIN_SCREEN:-1280x800x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
# For benchmarks that count the server's own work.
export TAVRIN_XSERVER_PID=$xvfb_pid
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
[[ -s "$work/display" ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

case "$desktop" in
jwm)
cat >"$work/jwmrc" <<'JWM'
<?xml version="1.0"?>
<JWM>
    <Tray x="0" y="-1" height="32" autohide="off">
        <TaskList maxwidth="256"/>
        <Dock/>
    </Tray>
    <Desktops width="1" height="1"/>
    <FocusModel>click</FocusModel>
    <Key mask="A" key="F4">close</Key>
</JWM>
JWM
jwm -f "$work/jwmrc" 2>"$work/jwm.log" &
wm_pids+=($!)
wait_for_wm jwm
;;
xfce)
# In the private home (above), so that no one's settings count and xfconf writes
# nowhere else, the panel's layout is written before it starts: one 32 px panel along
# the bottom with a task list and the system tray.
source "$(dirname "${BASH_SOURCE[0]}")/xfce-panel.sh"
write_xfce_panel "p=8;x=640;y=784" tasklist systray
xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
wm_pids+=($!)
wait_for_wm xfwm4
xfce4-panel --disable-wm-check >"$work/xfce4-panel.log" 2>&1 &
wm_pids+=($!)
# The tests that end the tray while the window is hidden end this process.
export TAVRIN_TRAY_PID=$!
# The panel is up once it owns the tray's selection and its StatusNotifier watcher
# is on the bus.
for _ in $(seq 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 \
        && dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true; then
        break
    fi
    sleep 0.1
done
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true \
    || { echo "xfce4-panel did not start its tray" >&2; cat "$work/xfce4-panel.log" >&2; exit 1; }
;;
none) ;;
*) echo "unknown desktop: $desktop" >&2; exit 2 ;;
esac

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# A Chinese locale without touching the system's: libmpv must still start under it.
mkdir -p "$work/locale"
if localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" >/dev/null 2>&1 \
    || [[ -d "$work/locale/zh_CN.UTF-8" ]]; then
    export TAVRIN_ZH_LOCPATH="$work/locale"
fi
export TAVRIN_REQUIRE_DISPLAY=1

"$@"
