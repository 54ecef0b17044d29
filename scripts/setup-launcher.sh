#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what the Windows launcher's build and its tests under wine need: the MinGW-w64
# cross compilers (32- and 64-bit), CMake and Ninja, wine with both its loaders (wine64, and
# wine32:i386 that runs the 32-bit PE32 build; on a kernel without 32-bit support it runs
# through the qemu-user registration of scripts/enable-i386.sh), Xvfb, xdotool, and xwd with
# netpbm for the screenshots. Installs only what is missing; safe to run again.
set -euo pipefail

packages=(
    g++-mingw-w64-i686-win32
    g++-mingw-w64-x86-64-win32
    cmake
    ninja-build
    wine64
    wine32:i386
    wine
    fonts-wine
    xvfb
    xdotool
    x11-apps
    netpbm
)
command -v python3 >/dev/null || packages+=(python3)

# wine32 is an i386 package: the architecture must be known before apt-get update.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture i386; else sudo dpkg --add-architecture i386; fi
fi
bash "$(dirname "$0")/install-packages.sh" setup-launcher "${packages[@]}"
