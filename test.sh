#!/bin/bash
# Installs what is missing, builds Tavrin twice (gcc with warnings as errors, and clang
# with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz target), and runs every
# test in both on a private headless desktop (Xvfb and the jwm window manager with its
# system tray), then the window's tests again under XFCE (xfwm4 and xfce4-panel).
# Each of the three runs, whatever became of the one before; the last lines say how each
# ended, and the status is 0 only when all three passed.
# Arguments go to the first two ctest runs, e.g. ./test.sh -R playlist
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/install-deps.sh" --test || exit

summary=()
failed=0
passed_tests=0
failed_tests=0
# Runs one part: NAME, then the command. Its ctest closing line, if any, goes into the
# summary beside the part's name.
part() {
    local name=$1 status log
    shift
    log=$(mktemp -t tavrin-test.XXXXXX)
    "$@" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    local line counts
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
    rm -f "$log"
    if [[ -n "$line" ]]; then
        counts=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$line")
        read -r nfailed ntotal <<<"$counts"
        failed_tests=$((failed_tests + nfailed))
        passed_tests=$((passed_tests + ntotal - nfailed))
    fi
    if [[ $status -eq 0 ]]; then
        summary+=("passed  $name: ${line:-no tests run}")
    else
        failed=1
        summary+=("FAILED  $name (status $status): ${line:-stopped before its tests ran}")
    fi
}

# Leaks are checked on their own (bench/leakcheck.sh): the system's graphics and font
# libraries keep allocations for the life of the process.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

clang_tree() {
    CC=clang CXX=clang++ TAVRIN_BUILD_DIR="$root/build-san" "$root/scripts/build.sh" \
        -DTAVRIN_TESTS=ON -DTAVRIN_WERROR=ON -DTAVRIN_SANITIZE=ON || return
    "$root/scripts/headless.sh" bash -c 'cd "$1/build-san" && ctest --output-on-failure -E "^package$" "${@:2}"' \
        _ "$root" "$@"
}
gcc_tree() {
    "$root/scripts/build.sh" -DTAVRIN_TESTS=ON -DTAVRIN_WERROR=ON || return
    "$root/scripts/headless.sh" bash -c 'cd "$1/build" && ctest --output-on-failure "${@:2}"' _ "$root" "$@"
}
# The window, its full screen and its tray icon once more on a second desktop: XFCE,
# whose panel shows the icon through the StatusNotifier protocol, whose tray can be
# ended alone, and whose window manager maximises a plain window the size of the screen.
xfce_runs() {
    [[ -x "$root/build/src/app/tavrin" ]] || { echo "no gcc build to run under XFCE" >&2; return 1; }
    "$root/scripts/headless.sh" --xfce bash -c '
        cd "$1/build" && ctest --output-on-failure -R "^(tst_e2e_window|tst_e2e_fullscreen|tst_trayicon)$"' _ "$root"
}

start=$SECONDS
part "clang tree (AddressSanitizer, UBSan)" clang_tree "$@"
part "gcc tree (warnings as errors)" gcc_tree "$@"
part "XFCE (xfwm4, xfce4-panel)" xfce_runs

echo
echo "=== ./test.sh, $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s ==="
printf '%s\n' "${summary[@]}"
echo "total: $passed_tests passed, $failed_tests failed"
exit "$failed"
