#!/bin/bash
# Renders the icon's PNGs from its SVG drawings (rsvg-convert, from librsvg2-bin). The
# PNGs are committed, so building Tavrin needs no renderer; run this after changing an
# SVG. The 16 px size has a drawing of its own, laid on the pixel grid.
set -euo pipefail
icons=$(dirname "$0")/../resources/icons
for size in 16 22 24 32 48 64 128 256; do
    source=$icons/tavrin.svg
    [[ $size -eq 16 ]] && source=$icons/tavrin-16.svg
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$icons/tavrin-$size.png" "$source"
done
