# Shared by the benchmark scripts: run on a private Xvfb with no window manager, make
# playlists, take medians. Source it after setting `root`; it re-runs the calling script
# under scripts/headless.sh when there is no private display yet.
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
