#!/bin/bash
# Installs the Debian packages that Tavrin needs to build, run and test, when any are
# missing. Runs apt-get directly as root, through sudo otherwise.
set -euo pipefail

# libxcb-shm0-dev: the video's frames through X11 shared memory. libegl-dev: the EGL
# headers of the GPU probe (the library itself is loaded at run time). libgl1-mesa-dri,
# libegl-mesa0: Mesa's software OpenGL (llvmpipe), on which the OpenGL video is tested
# under Xvfb. libxfixes-dev: the tests read the pointer's image from the X server.
# libtag1-dev, libtag1v5-vanilla: TagLib, which reads the tags and lengths
# the list shows.
build_packages=(cmake g++ make pkg-config qt6-base-dev libmpv-dev libxcb-shm0-dev libegl-dev libtag1-dev)
run_packages=(libmpv2 qt6-translations-l10n fonts-wqy-microhei qt6-qpa-plugins qt6-wayland libtag1v5-vanilla)
test_packages=(xvfb libxfixes-dev libgl1-mesa-dri libegl-mesa0 jwm xdotool playerctl x11-utils ffmpeg locales imagemagick dpkg-dev desktop-file-utils appstream weston clang libclang-rt-14-dev lintian at-spi2-core python3-pyatspi)
# The second desktop of the window's tests, installed without its Recommends (which
# would bring a whole XFCE session). dbus-x11 gives xfconf the session bus it depends
# on without pulling in systemd's user session. orca: the screen reader of the orca
# test, also without its Recommends (its speech goes to a file there).
desktop_packages=(xfwm4 xfce4-panel xfconf dbus-daemon dbus-bin dbus-x11 orca)

packages=("${build_packages[@]}" "${run_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
    packages+=("${test_packages[@]}" "${desktop_packages[@]}")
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
plain=()
lean=()
for package in "${missing[@]}"; do
    if [[ " ${desktop_packages[*]} " == *" $package "* ]]; then
        lean+=("$package")
    else
        plain+=("$package")
    fi
done
if [[ ${#plain[@]} -gt 0 ]]; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${plain[@]}"
fi
if [[ ${#lean[@]} -gt 0 ]]; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${lean[@]}"
fi
