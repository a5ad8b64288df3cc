#!/bin/bash
# Installs what is missing, builds Tavrin and starts it in the current directory, which
# holds the playlist file ridir29.rbm.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/install-deps.sh"
TAVRIN_BUILD_TARGET=tavrin "$root/scripts/build.sh"
exec "$root/build/src/app/tavrin"
