#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The main job: builds the 32-bit library and the reference host, and lets the host drive
# the real library on the testbed's simulated media PC: real fdisk, mount and umount, real
# FAT and NTFS partitions on loop devices, a USB stick plugged in and pulled out.
# With --vm, on the virtual media PC instead (vmbed/): a real kernel under QEMU, with the
# disc and the tray as well.
# Usage: scripts/demo.sh [--vm]
set -euo pipefail
on_vm=0
[ "${1:-}" != --vm ] || on_vm=1
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset i386 > /dev/null
cmake --build --preset i386 --target storvane storvanectl > /dev/null

export STORVANECTL=$PWD/build/i386/refhost/storvanectl
export STORVANE_LIBRARY=$PWD/build/i386/storvane/libstorvane.so
readelf -h "$STORVANE_LIBRARY" | grep -E "Class|Machine"
if [ "$(id -u)" -ne 0 ]; then
    echo "demo: the media PC needs root; showing the library without it"
    "$STORVANECTL" --library "$STORVANE_LIBRARY" translate 'C:\Music'
    exit 0
fi
if [ "$on_vm" -eq 1 ]; then
    bash vmbed/setup-packages.sh
    exec bash scripts/demo-vm.sh
fi
testbed/run-in-testbed.sh bash scripts/demo-session.sh
