# Shared by the benchmark scripts: run on a private Xvfb with no window manager and a
# private session bus, make playlists, take medians. Source it after setting `root`; it
# re-runs the calling script under scripts/headless.sh when there is no private display
# yet.
# A desktop has a session bus, and the program's tray icon connects to it: without one,
# libdbus would launch a bus daemon for the X display inside the measured start-up.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$0" "$@"
fi
source "$root/scripts/desktop.sh"
on_private_desktop --no-wm "$@"
build=${TAVRIN_BUILD_DIR:-$root/build}
make_work bench

# make_playlist COUNT FILE: COUNT plausible entries, CR LF.
make_playlist() {
    local i
    for ((i = 0; i < $1; i++)); do printf '/home/user/音乐/专辑 %d/%05d - 曲目.flac\r\n' $((i / 12)) "$i"; done >"$2"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# start_pulse [--busy]: a private PulseAudio whose only sink is a null sink at 48 kHz
# (record it from null.monitor), PULSE_SERVER pointing at it; ended with the script.
# --busy: a 5 ms stream of silence keeps the sink rendering in small blocks (a null sink
# renders in ~1 s blocks otherwise), and the first recording of the fresh server, which
# reports late, is made and thrown away.
pulse_pids=()
start_pulse() {
    local i
    mkdir -p "$work/pulse"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-target=stderr \
        -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
        -L "module-null-sink sink_name=null rate=48000" 2>"$work/pulse.log" &
    pulse_pids+=($!)
    trap 'kill "${pulse_pids[@]}" 2>/dev/null || true; end_script' EXIT
    export PULSE_SERVER=unix:$work/pulse/native
    for ((i = 0; i < 100; i++)); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    if [[ "${1:-}" == --busy ]]; then
        pacat --latency-msec=5 /dev/zero &
        pulse_pids+=($!)
        timeout 1 parec -d null.monitor >/dev/null 2>&1 || true
    fi
}
