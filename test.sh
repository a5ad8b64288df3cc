#!/bin/bash
# Installs what is missing, builds Tavrin with warnings as errors, and runs every test
# headless: a private Xvfb display with the jwm window manager and its system tray.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/install-deps.sh" --test
"$root/scripts/build.sh" -DTAVRIN_WERROR=ON
exec "$root/scripts/headless.sh" bash -c 'cd "$1/build" && ctest --output-on-failure "${@:2}"' _ "$root" "$@"
