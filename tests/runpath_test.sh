#!/bin/bash
# Nothing in the folder Tavrin is started in may be loaded as a library. Checks that no
# executable or shared library built here, or installed from here, has an RPATH or
# RUNPATH entry that is empty or relative (to the dynamic loader an empty entry is the
# current directory), then starts the real program in a folder holding a planted
# libxcb.so.1 and libmpv.so.2, plays an entry (libmpv is loaded at the first play) and
# checks that neither library's constructor ran.
# Usage: runpath_test.sh BUILD_DIR   (on an X display with a window manager)
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d -t tavrin-runpath.XXXXXX)
pid=
cleanup() {
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
no_marker() { [[ ! -e "$work/marker" ]] || fail "a planted library ran: $(tr '\n' ' ' <"$work/marker")"; }

# check_tree DIR: every ELF executable and shared library under DIR.
check_tree() {
    local file type paths entry count=0
    while IFS= read -r -d '' file; do
        [[ $(head -c4 "$file" 2>/dev/null | od -An -c | tr -d ' ') == 177ELF ]] || continue
        type=$(readelf -h "$file" | sed -n 's/^ *Type: *\([A-Z]*\).*/\1/p')
        [[ $type == EXEC || $type == DYN ]] || continue
        count=$((count + 1))
        # "Library runpath: [a:b]" / "Library rpath: [a:b]"
        while IFS= read -r paths; do
            # An empty list (or an empty entry at either end) leaves a lone or trailing ':'.
            [[ -z "$paths" || $paths == :* || $paths == *: || $paths == *::* ]] \
                && fail "$file has an empty RPATH/RUNPATH entry: [$paths]"
            IFS=: read -ra entries <<<"$paths"
            for entry in "${entries[@]}"; do
                [[ $entry == /* ]] || fail "$file has a relative RPATH/RUNPATH entry: $entry"
            done
        done < <(readelf -d "$file" | sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]$/\2/p')
    done < <(find "$2" -type f \( -perm -u+x -o -name '*.so*' \) -not -path '*/CMakeFiles/*' -print0)
    [[ $count -gt 0 ]] || fail "no ELF files found under $2"
    echo "$1: $count ELF files, no empty or relative RPATH/RUNPATH entry"
}

check_tree "build tree" "$build"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
[[ -x "$work/prefix/bin/tavrin" ]] || fail "the install holds no bin/tavrin"
check_tree "installed tree" "$work/prefix"

# The planted libraries: each one's constructor leaves a marker naming itself.
mkdir "$work/start"
cat >"$work/planted.c" <<'EOF'
#include <stdio.h>
__attribute__((constructor)) static void planted(void)
{
    FILE *f = fopen(MARKER, "a");
    if (f) {
        fputs(LIBRARY "\n", f);
        fclose(f);
    }
}
EOF
for library in libxcb.so.1 libmpv.so.2; do
    cc -shared -fPIC -o "$work/start/$library" "$work/planted.c" \
        -DMARKER="\"$work/marker\"" -DLIBRARY="\"$library\"" -Wl,-soname,"$library" \
        || fail "cannot build the planted $library"
done
# The fixture itself works: loaded by path, it leaves its marker.
LD_PRELOAD="$work/start/libxcb.so.1" /bin/true
[[ -s "$work/marker" ]] || fail "the planted library leaves no marker when loaded"
rm "$work/marker"

[[ -n "${DISPLAY:-}" ]] || fail "needs an X display (run under scripts/headless.sh)"
# One entry, so that Return on the list plays it and libmpv is loaded.
printf 'missing.mp3\r\n' >"$work/start/ridir29.rbm"
(cd "$work/start" && exec env -u LD_LIBRARY_PATH -u LD_PRELOAD "$build/src/app/tavrin") \
    >"$work/tavrin.log" 2>&1 &
pid=$!
# The main window: visible, of this process, and managed (the tray icon is docked).
window=
tries=0
while [[ -z "$window" ]] && ((tries++ < 100)); do
    sleep 0.1
    kill -0 "$pid" 2>/dev/null || break
    clients=$(xprop -root _NET_CLIENT_LIST 2>/dev/null || true)
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
        grep -qw "$(printf '0x%x' "$id")" <<<"$clients" && { window=$id; break; }
    done
done
no_marker
[[ -n "$window" ]] || { cat "$work/tavrin.log" >&2; fail "the program showed no window"; }
xdotool windowactivate --sync "$window"
sleep 0.3
# A double click on the first entry, at the top of the list (which fills the lowest
# 147 pixels of the window at its first size).
height=$(xwininfo -id "$window" | sed -n 's/^ *Height: *//p')
xdotool mousemove --window "$window" 40 $((height - 140)) click --repeat 2 --delay 80 1
# The first play loads libmpv and fails on the missing file with a message.
for ((i = 0; i < 50; i++)); do
    grep -q "libmpv" /proc/"$pid"/maps 2>/dev/null && break
    sleep 0.1
done
no_marker
grep -q "/usr/.*libmpv\.so\.2" /proc/"$pid"/maps || { cat "$work/tavrin.log" >&2; fail "the play loaded no libmpv"; }
grep -q "$work/start" /proc/"$pid"/maps && fail "a library from the start folder is mapped"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
no_marker
echo "planted libxcb.so.1 and libmpv.so.2 in the start folder: neither was loaded"
