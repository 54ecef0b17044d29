#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs everything the build and the tests need, and lets this machine run 32-bit x86
# and arm64 programs. Idempotent: a second run installs nothing and changes nothing. Needs root
# (or sudo) only when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
    cmake ninja-build g++ g++-multilib binutils
    # The kernel's headers for -m32 in their multiarch place: they stay where a cross
    # toolchain for i386 has taken the place of gcc-multilib's link to them.
    linux-libc-dev:i386
    googletest
    libpugixml-dev libpugixml-dev:i386
    libblkid-dev libblkid-dev:i386
    nlohmann-json3-dev
    qemu-user-static
    dpkg-dev pkgconf file scdoc
    clang libclang-rt-14-dev libbenchmark-dev libbenchmark-dev:i386
    python3
    # The arm64 preset: clang cross-compiles against Debian's arm64 libraries and links with
    # binutils for aarch64 (Debian's aarch64 gcc cannot be installed beside gcc-multilib).
    libstdc++-12-dev:arm64 libblkid-dev:arm64 libpugixml-dev:arm64 binutils-aarch64-linux-gnu
)

# The i386 and arm64 packages need their architectures before apt-get update.
for architecture in i386 arm64; do
    if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
        as_root dpkg --add-architecture "$architecture"
    fi
done
bash scripts/install-packages.sh setup "${packages[@]}"

bash scripts/setup-launcher.sh
bash testbed/setup-packages.sh
bash vmbed/setup-packages.sh

bash scripts/enable-i386.sh
bash scripts/enable-arm64.sh
