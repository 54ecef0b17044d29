#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds every preset and runs every test. The README's test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

for preset in i386 amd64 arm64 native-asan native-tsan; do
    echo "=== $preset"
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

echo "=== fuzz (libFuzzer, 30 s a target)"
bash tests/fuzz/run-fuzzers.sh 30

echo "=== end to end (the i386 build on the testbed)"
bash tests/e2e/run-e2e.sh build/i386

echo "=== the virtual media PC (the i386 build under QEMU: a real kernel, an optical drive, USB sticks)"
bash tests/vm/run-vm-sessions.sh build/i386
echo "=== the virtual media PC with the amd64 build: the disc and USB sessions (the 64-bit ioctls)"
STORVANE_VM_SESSIONS="disc usb" bash tests/vm/run-vm-sessions.sh build/amd64

echo "=== launcher (mingw-i686, then mingw-x64; tested under wine)"
for preset in mingw-i686 mingw-x64; do
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset"
done
# Both builds, the PE32 one (the deliverable) first.
bash tests/launcher/run-launcher-tests.sh
