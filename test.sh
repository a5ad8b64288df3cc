#!/bin/bash
# Installs what is missing, builds Tavrin twice (gcc with warnings as errors, and clang
# with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzz target), and runs every
# test in both on a private headless desktop (Xvfb and the jwm window manager with its
# system tray), then the window's tests again under XFCE (xfwm4 and xfce4-panel).
# Arguments go to the first ctest runs, e.g. ./test.sh -R playlist
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/install-deps.sh" --test
"$root/scripts/build.sh" -DTAVRIN_WERROR=ON
CC=clang CXX=clang++ TAVRIN_BUILD_DIR="$root/build-san" "$root/scripts/build.sh" \
    -DTAVRIN_WERROR=ON -DTAVRIN_SANITIZE=ON

# Leaks are checked on their own (bench/leakcheck.sh): the system's graphics and font
# libraries keep allocations for the life of the process.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$root/scripts/headless.sh" bash -c '
    cd "$1/build-san" && ctest --output-on-failure -E "^package$" "${@:2}" &&
    cd "$1/build" && ctest --output-on-failure "${@:2}"' _ "$root" "$@"
# The window, its full screen and its tray icon once more on a second desktop: XFCE,
# whose panel shows the icon through the StatusNotifier protocol, whose tray can be
# ended alone, and whose window manager maximises a plain window the size of the screen.
exec "$root/scripts/headless.sh" --xfce bash -c '
    cd "$1/build" && ctest --output-on-failure -R "^(tst_e2e_window|tst_e2e_fullscreen|tst_trayicon)$"' _ "$root"
