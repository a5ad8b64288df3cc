#!/bin/bash
# Checks that XFCE's sound menu (xfce4-pulseaudio-plugin) shows Tavrin's icon beside
# Tavrin's entry. The plugin takes the MPRIS DesktopEntry ("tavrin"), reads Icon= from
# applications/tavrin.desktop in $XDG_DATA_DIRS and asks GTK's icon theme for that name,
# so what fails is the install: a hicolor icon cache that does not know the icon.
#
# The install prefix is set up as /usr/local often is: other programs' icons in every
# size folder and an icon cache made with --ignore-theme-index (no index.theme), all
# before build/ is installed into it with `cmake --install`. Then, on a private Xvfb
# and session bus: a private PulseAudio with a null sink, xfwm4, a panel holding only
# the sound plugin, and Tavrin playing a tone. The plugin's menu is opened and its
# picture searched for the icon's orange.
# Usage: scripts/xfce-sound-menu.sh [MENU.png]   (writes the open menu's picture there)
# Exit status 0 when the icon shows, 1 when it does not. Needs xvfb xfwm4 xfce4-panel
# xfce4-pulseaudio-plugin pulseaudio pulseaudio-utils xdotool x11-utils imagemagick
# ffmpeg dbus. Takes about 20 s; not part of ./test.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
out=${1:+$(realpath -m "$1")}

# A private home and session bus: xfconfd, which the bus starts, must see the home.
if [[ -z "${TAVRIN_SOUND_MENU_WORK:-}" ]]; then
    work=$(mktemp -d -t tavrin-sound-menu.XXXXXX)
    export TAVRIN_SOUND_MENU_WORK=$work NO_AT_BRIDGE=1
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
    status=0
    dbus-run-session -- "$0" "$@" || status=$?
    rm -rf "$work"
    exit "$status"
fi
work=$TAVRIN_SOUND_MENU_WORK
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT
poll() { # poll TENTHS COMMAND...: true once COMMAND succeeds
    local n=$1
    shift
    for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
    return 1
}

# The prefix before Tavrin: a stale cache beside other programs' icons.
prefix=$work/prefix
hicolor=$prefix/share/icons/hicolor
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256 scalable; do
    mkdir -p "$hicolor/$size/apps"
done
convert -size 24x24 xc:SteelBlue "$hicolor/24x24/apps/another-program.png"
gtk-update-icon-cache --quiet --force --ignore-theme-index "$hicolor"
# GTK compares whole seconds: the install comes in a later one, as it would.
sleep 1.1
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
export XDG_DATA_DIRS="$prefix/share:/usr/local/share:/usr/share"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
poll 100 test -s "$work/display" || { echo "Xvfb did not start" >&2; exit 2; }
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
mkdir "$XDG_RUNTIME_DIR/pulse"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    -L "module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=null rate=48000" >"$work/pulseaudio.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
poll 100 pactl info >/dev/null 2>&1 || { echo "pulseaudio did not start" >&2; cat "$work/pulseaudio.log" >&2; exit 2; }

# XFCE's settings daemon turns menu images on (Gtk/MenuImages); GTK's own default is off.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0" "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
printf '[Settings]\ngtk-menu-images=true\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
# One panel along the top holding the sound plugin, whose button is then at its left.
source "$root/scripts/xfce-panel.sh"
write_xfce_panel "p=6;x=0;y=0" pulseaudio
xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
pids+=($!)
poll 100 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || { echo "xfwm4 did not start" >&2; exit 2; }
xfce4-panel --disable-wm-check >"$work/xfce4-panel.log" 2>&1 &
pids+=($!)
# The plugin runs in a wrapper process of its own, whose window sits in the panel.
poll 150 pgrep -f -P "${pids[-1]}" wrapper >/dev/null \
    || { echo "the sound plugin did not start" >&2; cat "$work/xfce4-panel.log" >&2; exit 2; }

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=60" -ac 2 "$work/tone.wav"
mkdir -p "$work/playlist"
(cd "$work/playlist" && exec "$prefix/bin/tavrin" "$work/tone.wav") >"$work/tavrin.log" 2>&1 &
pids+=($!)
playing() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tavrin /org/mpris/MediaPlayer2 \
        org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:PlaybackStatus \
        2>/dev/null | grep -q Playing
}
poll 150 playing || { echo "Tavrin is not playing on the bus" >&2; cat "$work/tavrin.log" >&2; exit 2; }
# Tavrin's own window out of the menu's way.
for window in $(xdotool search --onlyvisible --pid "${pids[-1]}" 2>/dev/null); do
    xdotool windowmove "$window" 420 200
done
# The plugin looks for new players once a second.
sleep 2

menu_window() { # the mapped popup menu, if one is open
    local id
    for id in $(xwininfo -root -children | awk '/^ +0x/{print $1}'); do
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' || continue
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q POPUP_MENU && { echo "$id"; return 0; }
    done
    return 1
}
menu=
for _ in 1 2 3; do
    xdotool mousemove 16 16 click 1
    sleep 1
    menu=$(menu_window) && break
done
[[ -n "$menu" ]] || { echo "the sound menu did not open" >&2; exit 2; }
# The pointer off the button, so that the button's tooltip leaves the menu.
xdotool mousemove 780 580
sleep 1
import -window "$menu" "$work/menu.png"
[[ -n "$out" ]] && cp "$work/menu.png" "$out"

# Tavrin's icon is mostly orange (#E55812 and its neighbours); nothing else in the menu is.
orange=$(convert "$work/menu.png" -alpha off txt:- | awk 'NR > 1 {
    gsub(/[()]/, "", $2); split($2, c, ",")
    if (c[1] > 180 && c[2] > 50 && c[2] < 140 && c[3] < 80) n++
} END { print n + 0 }')
if ((orange >= 100)); then
    echo "the sound menu shows Tavrin's icon ($orange orange pixels)"
    exit 0
fi
echo "the sound menu shows no Tavrin icon ($orange orange pixels)" >&2
exit 1
