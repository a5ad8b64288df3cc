#!/bin/bash
# Runs a command on a private headless desktop: Xvfb, the jwm window manager with a
# system tray, a private XDG_RUNTIME_DIR and a zh_CN.UTF-8 locale for the locale tests.
# Usage: scripts/headless.sh [--no-wm] COMMAND [ARGS...]
# --no-wm leaves the window manager out (for timing how fast a window maps).
# TAVRIN_SCREEN sets the screen (WIDTHxHEIGHTxDEPTH, 1280x800x24 unless set).
set -euo pipefail
with_wm=1
if [[ "${1:-}" == "--no-wm" ]]; then
    with_wm=0
    shift
fi

work=$(mktemp -d -t tavrin-headless.XXXXXX)
xvfb_pid=
jwm_pid=
cleanup() {
    [[ -n "$jwm_pid" ]] && kill "$jwm_pid" 2>/dev/null && wait "$jwm_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display without races; -noreset keeps the server steady while
# clients come and go.
Xvfb -displayfd 3 -screen 0 "${TAVRIN_SCREEN:-1280x800x24}" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
done
[[ -s "$work/display" ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

if (( with_wm )); then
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
jwm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
    || { echo "jwm did not start" >&2; cat "$work/jwm.log" >&2; exit 1; }
fi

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
