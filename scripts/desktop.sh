# shellcheck shell=bash
# Shared by the scripts that run programs on a private headless desktop
# (scripts/screenshots.sh, bench/*.sh): source it after setting `root`.

# on_private_desktop [--no-wm] ARGS...: unless the calling script already runs on one,
# runs it again with ARGS under scripts/headless.sh (--no-wm: without a window manager).
on_private_desktop() {
    [[ -n "${TAVRIN_PRIVATE_DESKTOP:-}" ]] && return 0
    local options=()
    if [[ "${1:-}" == "--no-wm" ]]; then
        options=(--no-wm)
        shift
    fi
    exec env TAVRIN_PRIVATE_DESKTOP=1 "$root/scripts/headless.sh" "${options[@]}" "$0" "$@"
}

# make_work NAME: a scratch directory in `work`, removed when the script exits.
# start_program DIR COMMAND...: runs COMMAND in DIR in the background, its process id in
# `pid`; it is ended when the script exits, also when the script stops early.
# wait_program: waits for it to end by itself.
work=
pid=
end_script() {
    if [[ -n "$pid" ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    [[ -n "$work" ]] && rm -rf "$work"
    return 0
}
trap end_script EXIT
make_work() { work=$(mktemp -d -t "tavrin-$1.XXXXXX"); }
start_program() {
    local dir=$1
    shift
    (cd "$dir" && exec "$@") &
    pid=$!
}
wait_program() {
    local status=0
    wait "$pid" || status=$?
    pid=
    return "$status"
}

# wait_window EXCLUDED SEARCH_ARGS...: prints the first visible window of the program
# that xdotool's SEARCH_ARGS find, that is not EXCLUDED and that the window manager
# manages (the tray icon bears the program's name too, but it is docked); nothing when
# none has come within 20 s.
wait_window() {
    local excluded=$1 candidate
    shift
    for _ in $(seq 200); do
        for candidate in $(xdotool search --onlyvisible --pid "$pid" "$@" 2>/dev/null); do
            if [[ "$candidate" != "$excluded" ]] && xprop -id "$candidate" WM_STATE 2>/dev/null | grep -q Normal; then
                echo "$candidate"
                return
            fi
        done
        sleep 0.1
    done
}
