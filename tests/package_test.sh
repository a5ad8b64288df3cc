#!/bin/bash
# Builds the Debian package from this build tree and checks what it holds: the program
# (hardened, stripped as Debian strips, with no library search path of its own), the
# launcher entry, the icon in every hicolor size and as SVG, the software-centre entry
# named after its id, the manual page, the licence and the change log, and dependencies
# that carry libmpv (loaded at the first play, so not found by dpkg-shlibdeps), Qt with
# its X11 and Wayland plugins and the Chinese font. lintian must find no error and no
# warning, and appstreamcli must accept the installed tree. `cmake --install` installs
# the same files.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d -t tavrin-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The documents are made with the program: cpack makes them again, building nothing else.
rm -f "$build/tavrin.1.gz" "$build/changelog.Debian.gz"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/*.deb 2>/dev/null | head -n1)
[[ -n "$deb" ]] || fail "no .deb made"
# Packaging builds the program and its documents (cpack's install command), not every
# target first: the install step does not depend on "all".
if [[ -f "$build/Makefile" ]] && grep -q '^preinstall: all' "$build/Makefile"; then
    fail "cpack would build every test and benchmark first"
fi

contents=$(dpkg-deb -c "$deb")
paths=(./usr/bin/tavrin ./usr/share/applications/tavrin.desktop
    ./usr/share/icons/hicolor/scalable/apps/tavrin.svg ./usr/share/metainfo/invalid.tavrin.Tavrin.metainfo.xml
    ./usr/share/man/man1/tavrin.1.gz ./usr/share/doc/tavrin/copyright ./usr/share/doc/tavrin/changelog.Debian.gz)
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
# The package's version is the change log's.
version=$(dpkg-deb -f "$deb" Version)
zcat "$root/doc/tavrin/changelog.Debian.gz" >"$work/changelog"
logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[[ $version == "$logged" ]] || fail "package version $version, change log $logged"
desktop-file-validate "$root/applications/tavrin.desktop" || fail "desktop entry is invalid"
# Each theme size holds a picture of that size (a theme lookup trusts the folder name).
for size in "${sizes[@]}"; do
    actual=$(identify -format '%wx%h' "$root/icons/hicolor/${size}x${size}/apps/tavrin.png")
    [[ $actual == "${size}x${size}" ]] || fail "the ${size}x${size} icon is $actual"
done
zcat "$root/man/man1/tavrin.1.gz" | grep -q '^\.TH TAVRIN 1' || fail "manual page is not a roff page"
cmp -s "$root/doc/tavrin/copyright" "$source/resources/copyright" || fail "copyright file differs from the source's"

# Every library comes from the system's paths: any RPATH or RUNPATH entry, and an empty
# one above all (the current directory to the loader), would be a way in for a library
# planted where the program is started.
program=$work/root/usr/bin/tavrin
runpath=$(readelf -d "$program" | grep -E '\((RPATH|RUNPATH)\)' || true)
[[ -z "$runpath" ]] || fail "the packaged program has a library search path: $runpath"
readelf -h "$program" | grep -q 'DYN (Position-Independent Executable' || fail "the program is not PIE"
readelf -d "$program" | grep -q 'BIND_NOW' || fail "the program is not bound at start (-z now)"
readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "the program has no read-only relocations"
readelf -SW "$program" | grep -qE ' \.(comment|symtab) ' && fail "the program is not stripped as Debian strips"

# Software centres read the installed tree: the metainfo, the launcher it names, the icon.
appstreamcli validate-tree --no-net --no-color "$work/root" >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log" >&2; fail "appstreamcli validate-tree"; }

# lintian: any error or warning fails; information and pedantic notes are shown.
lintian --tag-display-limit 0 --display-info --show-overrides "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -qE '^[EW]: ' "$work/lintian.log"; then
    fail "lintian found errors or warnings"
fi

# `cmake --install` (./run.sh builds what it needs) puts the same files in place.
DESTDIR="$work/installed" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
packaged=$(cd "$work/root" && find . -type f | sort)
installed=$(cd "$work/installed" && find . -type f | sort)
[[ "$packaged" == "$installed" ]] \
    || fail "cmake --install installs other files than the package: $(diff <(echo "$packaged") <(echo "$installed"))"
echo "package ok: $(basename "$deb")"
