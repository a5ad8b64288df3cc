#!/bin/bash
# Where the memory of the playing program goes: the resident memory 3 s into playing a
# tone (medians), for the player's own options and for variants with one more mpv
# option each, then the breakdown of one run from /proc/PID/smaps: Rss and Pss per
# mapped file and for anonymous memory, idle and playing.
# Usage: bench/memory.sh [RUNS] ["option=value ..." ...]   (after ./test.sh or scripts/build.sh -DTAVRIN_TESTS=ON)
#   e.g. bench/memory.sh 7 "osc=no" "load-stats-overlay=no" "osc=no load-stats-overlay=no"
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/common.sh"
runs=${1:-7}
shift || true
# The first variant is the floor: libmpv loaded (its ~230 libraries mapped and
# relocated), nothing started.
variants=("-" "" "$@")

ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=60" -ac 2 -ar 44100 "$work/tone.wav"
mkdir "$work/playing"
for ((i = 0; i < runs; i++)); do
    for v in "${!variants[@]}"; do
        # shellcheck disable=SC2086 # each variant is a list of options
        media=$work/tone.wav options=${variants[v]}
        [[ $options == - ]] && media= options=
        (cd "$work/playing" && BENCH_SMAPS="$work/smaps$v" "$build/bench/playlistbench" playing "$media" \
            $options 2>/dev/null) >>"$work/variant$v" || echo "run failed: ${variants[v]}" >&2
    done
done

label() { case $1 in -) echo "floor: libmpv loaded, no core";; "") echo "the player as it is";; *) echo "$1";; esac; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" "$2"; }
mib() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }
echo "runs: $runs; resident memory, medians (idle = the window shown, before the play)"
for v in "${!variants[@]}"; do
    printf '  %-50s idle %5s MiB, playing a tone %5s MiB\n' "$(label "${variants[v]}")" \
        "$(mib "$(field idle_rss_kib "$work/variant$v" | median)")" \
        "$(mib "$(field playing_rss_kib "$work/variant$v" | median)")"
done

# breakdown SMAPS: Rss and Pss in KiB per mapped file (anonymous memory, heap and
# stacks as one line each), largest first.
breakdown() {
    awk '
        /^[0-9a-f]+-[0-9a-f]+ / {
            name = $6
            for (i = 7; i <= NF; i++) name = name " " $i
            if (name == "") name = "[anonymous]"
            else if (name ~ /^\[stack/) name = "[stacks]"
            else if (name !~ /^\[/) { n = split(name, parts, "/"); name = parts[n] }
            next
        }
        /^Rss:/ { rss[name] += $2; total_rss += $2 }
        /^Pss:/ { pss[name] += $2; total_pss += $2 }
        END {
            for (n in rss) printf "%8d %8d  %s\n", rss[n], pss[n], n
            printf "%8d %8d  %s\n", total_rss, total_pss, "TOTAL"
        }' "$1" | sort -k1,1nr
}
for v in "${!variants[@]}"; do
    [[ -f "$work/smaps$v" ]] || continue
    echo
    echo "== $(label "${variants[v]}"): playing a tone (last run), KiB"
    echo "     Rss      Pss  mapping                          (idle Rss)"
    breakdown "$work/smaps$v.idle" >"$work/idle$v"
    breakdown "$work/smaps$v" | awk -v idle_file="$work/idle$v" '
        BEGIN { while ((getline line < idle_file) > 0) { split(line, f, " "); name = substr(line, 20); idle[name] = f[1] } }
        { name = substr($0, 20); if ($1 >= 256 || name == "TOTAL") printf "%s  %s\n", $0, (name in idle) ? "(" idle[name] ")" : "(new)" }'
done
