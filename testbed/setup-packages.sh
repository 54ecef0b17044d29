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

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
echo "testbed: installing ${missing[*]}"
as_root apt-get update -q
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
