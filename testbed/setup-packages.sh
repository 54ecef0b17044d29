#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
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
    exfatprogs  # mkfs.exfat
    exfat-fuse  # fills the exFAT images; exFAT where the kernel has no exfat
    fusefat     # FAT over FUSE, behind mount.vfat where the kernel has no vfat
    gcc         # builds the correction of fusefat's dates (helpers/fusefat-dates.c)
    locales             # localedef, for the German locale below
    util-linux-locales  # fdisk's translations: a media PC whose tools speak German
)

bash "$(dirname "$0")/../scripts/install-packages.sh" testbed "${packages[@]}"

# A translated locale for the end-to-end tests: German, compiled into the system's locale
# archive when it is not there yet.
if ! locale -a 2> /dev/null | grep -qx 'de_DE.utf8'; then
    echo "testbed: compiling the de_DE.UTF-8 locale"
    if [ "$(id -u)" -eq 0 ]; then
        localedef -i de_DE -f UTF-8 de_DE.UTF-8
    else
        sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
fi
