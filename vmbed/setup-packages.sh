#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what the virtual media PC needs, from Debian's packages, on top of the
# namespace testbed's (its disk images are made the same way). Idempotent. The guest's
# kernel is not installed on the machine: make-images.sh fetches its package by name
# with apt-get download and unpacks it.
set -euo pipefail
here=$(dirname "$0")

bash "$here/../testbed/setup-packages.sh"

packages=(
    qemu-system-x86 # the virtual PC (TCG), with 9p file sharing
    qemu-utils      # qemu-img: the failing media are qcow2 images under blkdebug
    busybox-static  # the initramfs: one static shell and its tools, depmod for the modules
    xorriso         # the ISO 9660 disc images
    genisoimage     # the UDF disc image
    cpio            # packs the initramfs
    python3         # speaks to QEMU's monitor (qmp.py)
    file            # the sessions check the ELF class of what they run
)

bash "$here/../scripts/install-packages.sh" vmbed "${packages[@]}"
