#!/bin/bash
# Renders the icon's PNGs from its SVG drawings (rsvg-convert, from librsvg2-bin), and
# the sheet docs/icon-sheet.png (ImageMagick) that shows the icon at 16, 24, 48 and
# 256 px on a light and on a dark panel. The PNGs are committed, so building Tavrin
# needs no renderer; run this after changing an SVG. The 16 px size has a drawing of its
# own, laid on the pixel grid.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
icons=$root/resources/icons
for size in 16 22 24 32 48 64 128 256; do
    source=$icons/tavrin.svg
    [[ $size -eq 16 ]] && source=$icons/tavrin-16.svg
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$icons/tavrin-$size.png" "$source"
done

# Each size as drawn (not scaled up), side by side on a panel of each colour: light as
# XFCE's default panel, dark as jwm's tray and most dark themes.
row() {
    convert -size 420x276 "xc:$1" \
        "$icons/tavrin-16.png" -geometry +10+130 -composite \
        "$icons/tavrin-24.png" -geometry +36+126 -composite \
        "$icons/tavrin-48.png" -geometry +70+114 -composite \
        "$icons/tavrin-256.png" -geometry +128+10 -composite "$2"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
row '#f0f0f0' "$work/light.png"
row '#2b2b2b' "$work/dark.png"
convert "$work/light.png" "$work/dark.png" -append -strip "$root/docs/icon-sheet.png"
