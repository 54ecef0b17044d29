#!/usr/bin/env bash
# Installs what the Windows launcher's build and its tests under wine need: the MinGW-w64
# cross compilers (32- and 64-bit), CMake and Ninja, wine (64-bit), Xvfb, xdotool, and xwd
# with netpbm for the screenshots. Installs only what is missing; safe to run again.
set -euo pipefail

packages=(
    g++-mingw-w64-i686-win32
    g++-mingw-w64-x86-64-win32
    cmake
    ninja-build
    wine64
    wine
    fonts-wine
    xvfb
    xdotool
    x11-apps
    netpbm
)
command -v python3 >/dev/null || packages+=(python3)

bash "$(dirname "$0")/install-packages.sh" setup-launcher "${packages[@]}"
