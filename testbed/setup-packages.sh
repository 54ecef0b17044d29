#!/usr/bin/env bash
# Installs what the testbed needs, from Debian's packages. Idempotent: a second run
# installs nothing. Needs root only when something is missing.
set -euo pipefail

packages=(
    fdisk       # fdisk, sfdisk: the partitioning tool the library runs, and the disk builder
    util-linux  # mount, umount, losetup, unshare
    mount       # mount, umount (a package of its own on Debian)
    e2fsprogs   # mke2fs for the Linux partition
    dosfstools  # mkfs.vfat
    mtools      # mcopy, mmd: fills FAT images without mounting them
    ntfs-3g     # mkntfs, and ntfs-3g behind the mount.ufsd stand-in
    fusefat     # FAT over FUSE, behind mount.vfat where the kernel has no vfat
)

bash "$(dirname "$0")/../scripts/install-packages.sh" testbed "${packages[@]}"
