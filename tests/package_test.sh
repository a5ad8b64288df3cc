#!/bin/bash
# Builds the Debian package from this build tree and checks what it holds: the program
# (with no library search path of its own), the launcher entry (valid), the icon in every
# hicolor size and as SVG, the software-centre entry, the manual page, and dependencies that carry libmpv (loaded at the
# first play, so not found by dpkg-shlibdeps), Qt with its X11 and Wayland plugins and the
# Chinese font.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d -t tavrin-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/*.deb 2>/dev/null | head -n1)
[[ -n "$deb" ]] || fail "no .deb made"

contents=$(dpkg-deb -c "$deb")
paths=(./usr/bin/tavrin ./usr/share/applications/tavrin.desktop
    ./usr/share/icons/hicolor/scalable/apps/tavrin.svg ./usr/share/metainfo/tavrin.metainfo.xml
    ./usr/share/man/man1/tavrin.1.gz)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
    paths+=("./usr/share/icons/hicolor/${size}x${size}/apps/tavrin.png")
done
for path in "${paths[@]}"; do
    grep -qE " $path\$" <<<"$contents" || fail "package lacks $path"
done

depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libmpv2 libqt6widgets6 qt6-qpa-plugins qt6-wayland qt6-translations-l10n fonts-wqy-microhei; do
    grep -qw "$dependency" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
[[ $(dpkg-deb -f "$deb" Package) == tavrin ]] || fail "wrong package name"

dpkg-deb -x "$deb" "$work/root"
root=$work/root/usr/share
desktop-file-validate "$root/applications/tavrin.desktop" || fail "desktop entry is invalid"
# Each theme size holds a picture of that size (a theme lookup trusts the folder name).
for size in "${sizes[@]}"; do
    actual=$(identify -format '%wx%h' "$root/icons/hicolor/${size}x${size}/apps/tavrin.png")
    [[ $actual == "${size}x${size}" ]] || fail "the ${size}x${size} icon is $actual"
done
zcat "$root/man/man1/tavrin.1.gz" | grep -q '^\.TH TAVRIN 1' || fail "manual page is not a roff page"

# Every library comes from the system's paths: any RPATH or RUNPATH entry, and an empty
# one above all (the current directory to the loader), would be a way in for a library
# planted where the program is started.
runpath=$(readelf -d "$work/root/usr/bin/tavrin" | grep -E '\((RPATH|RUNPATH)\)' || true)
[[ -z "$runpath" ]] || fail "the packaged program has a library search path: $runpath"
echo "package ok: $(basename "$deb")"
