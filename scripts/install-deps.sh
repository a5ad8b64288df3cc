#!/bin/bash
# Installs the Debian packages that Tavrin needs to build, run and test, when any are
# missing. Runs apt-get directly as root, through sudo otherwise.
set -euo pipefail

build_packages=(cmake g++ make pkg-config qt6-base-dev libmpv-dev)
run_packages=(libmpv2 qt6-translations-l10n fonts-wqy-microhei qt6-qpa-plugins qt6-wayland)
test_packages=(xvfb jwm xdotool playerctl dbus-daemon dbus-bin x11-utils ffmpeg locales imagemagick dpkg-dev desktop-file-utils appstream weston clang libclang-rt-14-dev)

packages=("${build_packages[@]}" "${run_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
