#!/bin/bash
# Configures and builds Tavrin. The build folder is build/ beside this script's folder,
# or $TAVRIN_BUILD_DIR; further arguments go to cmake's configure step. With
# $TAVRIN_BUILD_TARGET set, only that target is built.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TAVRIN_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" ${TAVRIN_BUILD_TARGET:+--target "$TAVRIN_BUILD_TARGET"}
