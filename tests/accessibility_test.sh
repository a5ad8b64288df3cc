#!/bin/bash
# What a screen reader sees of the main window: starts the real program with a playlist
# of two entries on a private session bus with its own accessibility bus, and reads its
# accessibility tree through AT-SPI (accessibility_tree.py): the window, the menu, the
# list and its entries, the control bar's controls by name and role, the seek bar's
# value and the time as text, and a toggle pressed through the tree does what a click
# does and says so in its state.
# Exits 77 (skipped) when the accessibility bus cannot start.
# Usage: accessibility_test.sh TAVRIN_EXECUTABLE [--dump FILE]
#   --dump FILE  also writes the main window's tree (role and name, indented) to FILE.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A session bus of our own, so that the accessibility bus it starts is ours too, with
# its socket in a runtime folder of our own.
if [[ -z "${TAVRIN_A11Y_WORK:-}" ]]; then
    command -v dbus-run-session >/dev/null || { echo "SKIP: dbus-run-session is missing"; exit 77; }
    work=$(mktemp -d -t tavrin-a11y.XXXXXX)
    chmod 700 "$work"
    trap 'rm -rf "$work"' EXIT
    mkdir -m 700 "$work/runtime"
    status=0
    TAVRIN_A11Y_WORK=$work XDG_RUNTIME_DIR=$work/runtime dbus-run-session -- "$0" "$@" || status=$?
    exit "$status"
fi

work=$TAVRIN_A11Y_WORK
tavrin=$(realpath "$1")
shift
dump=()
if [[ "${1:-}" == "--dump" ]]; then
    dump=(--dump "$(realpath -m "$2")")
fi
pid=
cleanup() {
    if [[ -n "$pid" ]]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    return 0
}
trap cleanup EXIT

# The accessibility bus is started on demand by the session bus (at-spi2-core's
# at-spi-bus-launcher); without it there is nothing to read.
if ! address=$(dbus-send --session --print-reply=literal --reply-timeout=5000 --dest=org.a11y.Bus \
        /org/a11y/bus org.a11y.Bus.GetAddress 2>"$work/bus.log") || [[ -z "${address// /}" ]]; then
    echo "SKIP: the accessibility bus did not start: $(cat "$work/bus.log")"
    exit 77
fi
[[ -x /usr/bin/python3 ]] && /usr/bin/python3 -c 'import pyatspi' 2>/dev/null \
    || { echo "SKIP: python3-pyatspi is missing"; exit 77; }

# Two entries that need not exist: nothing plays. A home of its own, so that the kept
# state (volume, mute) is nobody else's.
mkdir -p "$work/run" "$work/home"
printf '/媒体/第一首.wav\r\nhttps://example.org/第二首.ogg\r\n' >"$work/run/ridir29.rbm"
(cd "$work/run" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_STATE_HOME="$work/home/.state" XDG_DATA_HOME="$work/home/.data" XDG_CACHE_HOME="$work/home/.cache" \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
    "$tavrin" >"$work/tavrin.log" 2>&1) &
pid=$!

status=0
/usr/bin/python3 "$here/accessibility_tree.py" --pid "$pid" \
    --entry '/媒体/第一首.wav' --entry 'https://example.org/第二首.ogg' "${dump[@]}" || status=$?
if [[ $status -ne 0 ]]; then
    echo "--- tavrin's output" >&2
    cat "$work/tavrin.log" >&2
    exit "$status"
fi
kill -TERM "$pid"
wait "$pid" || { echo "FAIL: Tavrin did not end cleanly" >&2; exit 1; }
pid=
echo "accessibility ok"
