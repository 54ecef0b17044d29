#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes everything the virtual media PC boots and plugs in, in OUTDIR:
#   vmlinuz            Debian's own amd64 kernel, from its package (apt-get download)
#   initrd.gz          busybox and the kernel modules the machine needs; its /init is
#                      vmbed/guest/init
#   system.img         the system disk (sda): one Linux partition, ext2, that nothing mounts
#   disk.img           the media disk (vda), the namespace testbed's fixed disk:
#                      FAT32, NTFS with WINDOWS, Linux, an extended partition with a logical FAT16
#   stick.img          a USB stick: FAT16 on the whole disk
#   stick-part.img     a USB stick with one FAT16 partition
#   second.img         a second fixed disk for the ATA bus: one FAT partition
#   linux.img          a disk holding Linux only: one Linux partition, ext4 (the
#                      testbed's disk-linux.img)
#   stick-many.img     a USB stick: FAT32 on the whole disk, 1 000 tracks in Music/
#   win11.img          a Windows 11 disk, GPT: EFI System, Microsoft reserved, the system
#                      (NTFS), recovery (NTFS), data (NTFS), data (exFAT)
#   win10.img          a Windows 10 disk, MBR: System Reserved (NTFS), the system (NTFS),
#                      recovery (type 27)
#   stick-exfat.img    a big USB stick as Windows formats it: one partition (7), exFAT
#   disk-external.img  an external hard disk for USB: one partition (7), NTFS
#   stick-gpt.img      an external disk on GPT: Microsoft reserved, basic data (FAT32)
#   stick-blank.img    a USB stick with one partition (c) that holds no file system
#   disk-hibernated.img
#                      the media disk with Windows hibernated (hiberfil.sys on its NTFS
#                      partition begins "HIBR")
#   stick-fat-ntfs.img a USB stick with two partitions: FAT32 (c), NTFS (7)
#   disk-external-gpt.img
#                      an external disk on GPT: basic data (NTFS), basic data (FAT32)
#   stick-hibernated.img
#                      an NTFS stick of a hibernated Windows (hiberfil.sys begins "HIBR")
#   stick-crafted.img  an NTFS stick with a device node, a set-user-ID program of root's
#                      and a symbolic link to /tmp/vm-target
#   sd-card.img        a camera's SD card, 32 MiB: one FAT16 partition (e)
#   card-fat32.img, card-exfat.img, card-linux.img
#                      memory cards for a USB card reader and the PC's SD slot: FAT32 (64
#                      MiB), exFAT (32 MiB), and ext4 only (16 MiB), one partition each
#   disc-photos.iso    a data disc (volume PHOTOS)
#   disc-movies.iso    another data disc (volume MOVIES)
#   disc-udf.iso       a data disc in UDF only, no ISO 9660 (Videos/Holiday.m2ts)
#   stick-failing.qcow2, disc-failing.qcow2
#                      a stick (FAT16) and a data disc (FAILING) with Notes.txt and
#                      Failing/Big.bin (4 MiB), for QEMU's blkdebug; the .sector files name
#                      the sector of the qcow2 file, inside Big.bin, whose reads fail
# Needs root (the NTFS partition is filled through ntfs-3g in a private namespace).
# Usage: vmbed/make-images.sh OUTDIR
set -euo pipefail
source "$(dirname "$0")/common.sh"

[ $# -eq 1 ] || vm_die "usage: make-images.sh OUTDIR"
mkdir -p "$1"
out=$(cd "$1" && pwd)
build=$(mktemp -d "${TMPDIR:-/tmp}/storvane-vmimages.XXXXXX")
trap 'rm -rf "$build"' EXIT

# The kernel: the package that Debian's amd64 meta-package names, unpacked in part.
package=$(apt-cache depends linux-image-amd64 2> /dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }')
[ -n "$package" ] || vm_die "make-images: apt knows no linux-image-amd64 (apt-get update?)"
(cd "$build" && apt-get download -qq "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
deb=$(ls "$build"/"$package"_*.deb 2> /dev/null | head -1)
[ -n "$deb" ] || vm_die "make-images: could not download $package"
mkdir -p "$build/kernel"
module_dirs=()
for dir in "${VM_MODULE_DIRS[@]}"; do
    module_dirs+=("./lib/modules/*/kernel/$dir/*")
done
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$build/kernel" --wildcards './boot/vmlinuz-*' \
    './lib/modules/*/modules.builtin' './lib/modules/*/modules.order' "${module_dirs[@]}"
version=$(ls "$build/kernel/lib/modules")
cp "$build/kernel/boot/vmlinuz-$version" "$build/vmlinuz"

# The initramfs: busybox, the modules the machine loads at boot with those they need and
# their dependency list (the package has none), and the first process.
tree=$build/kernel/lib/modules/$version
busybox depmod -b "$build/kernel" "$version"
ramfs=$build/initramfs
mkdir -p "$ramfs"/{bin,dev,proc,sys,lower,upper,newroot} "$ramfs/lib/modules/$version"
cp "$(command -v busybox)" "$ramfs/bin/busybox"
for module in "${VM_MODULES[@]}"; do
    line=$(grep -E "/${module//_/[-_]}\.ko:" "$tree/modules.dep") ||
        vm_die "make-images: the kernel $version has no module $module"
    for file in ${line/:/}; do
        [ -f "$tree/$file" ] || vm_die "make-images: $module needs $file, which was not unpacked"
        mkdir -p "$(dirname "$ramfs/lib/modules/$version/$file")"
        cp "$tree/$file" "$ramfs/lib/modules/$version/$file"
    done
done
cp "$tree/modules.builtin" "$tree/modules.order" "$ramfs/lib/modules/$version/"
busybox depmod -b "$ramfs" "$version"
cp "$VM_HOME/guest/init" "$ramfs/init"
chmod 755 "$ramfs/init" "$ramfs/bin/busybox"
printf '%s\n' "${VM_MODULES[@]}" > "$ramfs/modules"
(cd "$ramfs" && find . | cpio -o -H newc --quiet | gzip -1) > "$build/initrd.gz"

# The disks of the namespace testbed: the media disk, the sticks and external disks, the
# second disk, the disk that holds Linux only and those of Windows.
bash "$VM_HOME/../testbed/make-disk.sh" "$build/disks"
mv "$build/disks/disk.img" "$build/disks/stick.img" "$build/disks/stick-part.img" "$build/disks/second.img" "$build/"
mv "$build/disks/disk-linux.img" "$build/linux.img"
mv "$build/disks/stick-many.img" "$build/disks/stick-exfat.img" "$build/disks/disk-external.img" \
    "$build/disks/stick-gpt.img" "$build/disks/stick-blank.img" "$build/"
mv "$build/disks/disk-win11.img" "$build/win11.img"
mv "$build/disks/disk-win10.img" "$build/win10.img"
mv "$build/disks/disk-hibernated.img" "$build/disks/stick-fat-ntfs.img" "$build/disks/disk-external-gpt.img" \
    "$build/disks/stick-hibernated.img" "$build/disks/stick-crafted.img" "$build/disks/sd-card.img" \
    "$build/disks/card-fat32.img" "$build/disks/card-exfat.img" "$build/disks/card-linux.img" "$build/"

# The system disk.
mkdir -p "$build/system/etc"
echo "mediapc" > "$build/system/etc/hostname"
truncate -s 8M "$build/system-fs.img"
mke2fs -q -F -t ext2 -L system -d "$build/system" "$build/system-fs.img"
truncate -s 16M "$build/system.img"
printf 'label: dos\nlabel-id: 0x5eed0100\nstart=2048, type=83, bootable\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/system.img" > /dev/null
dd if="$build/system-fs.img" of="$build/system.img" bs=1M seek=1 conv=notrunc,sparse status=none

# The discs.
disc() {
    local name=$1 volume=$2
    shift 2
    local tree=$build/disc-$name
    while [ $# -gt 0 ]; do
        mkdir -p "$(dirname "$tree/$1")"
        printf '%s\n' "$2" > "$tree/$1"
        shift 2
    done
    xorriso -as mkisofs -quiet -r -J -V "$volume" -o "$build/disc-$name.iso" "$tree" 2> "$build/xorriso.log" || {
        cat "$build/xorriso.log" >&2
        exit 1
    }
}
disc photos PHOTOS "Photos/Lake.jpg" "JPEG sample from the disc" "readme.txt" "Photos from the disc."
disc movies MOVIES "Movies/Trailer.mpg" "MPEG sample from the disc"

# The UDF disc: genisoimage writes UDF beside ISO 9660; the ISO 9660 descriptors are then
# taken out of the volume recognition sequence at sector 16 (BEA01, NSR02, TEA01 moved up
# in their place), so that only UDF describes the disc.
mkdir -p "$build/disc-udf/Videos"
echo "BDAV sample from the UDF disc" > "$build/disc-udf/Videos/Holiday.m2ts"
genisoimage -quiet -udf -V HOLIDAY -o "$build/disc-udf.iso" "$build/disc-udf" 2> "$build/genisoimage.log" || {
    cat "$build/genisoimage.log" >&2
    exit 1
}
python3 - "$build/disc-udf.iso" << 'EOF_UDF'
import sys
SECTOR = 2048
with open(sys.argv[1], "r+b") as image:
    image.seek(16 * SECTOR)
    area = image.read(16 * SECTOR)
    sectors = [area[i * SECTOR:(i + 1) * SECTOR] for i in range(16)]
    ids = [s[1:6] for s in sectors]
    if b"BEA01" not in ids or b"TEA01" not in ids:
        sys.exit("make-images: genisoimage wrote no UDF recognition sequence")
    first, last = ids.index(b"BEA01"), ids.index(b"TEA01")
    udf = sectors[first:last + 1]
    image.seek(16 * SECTOR)
    image.write(b"".join(udf) + bytes(SECTOR * first))
EOF_UDF

# The failing media: a stick (FAT16 on the whole disk) and a data disc (volume FAILING)
# that hold Notes.txt and Failing/Big.bin, 4 MiB of numbered lines, as qcow2 images. QEMU's
# blkdebug, under the qcow2 layer (its rules wake on the format driver's events), fails
# every read of the data cluster at the sector that IMAGE.sector names, 2 MiB into
# Big.bin: a sector of the qcow2 file itself, where the converted data lies unchanged.
mkdir -p "$build/failing/Failing"
echo "Notes on the failing medium." > "$build/failing/Notes.txt"
python3 -c 'import sys; sys.stdout.write("".join("%015d\n" % i for i in range(262144)))' \
    > "$build/failing/Failing/Big.bin"
truncate -s 16M "$build/stick-failing.raw"
mkfs.vfat -F 16 -i 5EED00A0 "$build/stick-failing.raw" > /dev/null
MTOOLS_SKIP_CHECK=1 mcopy -i "$build/stick-failing.raw" -s -Q -m "$build/failing"/* ::/
xorriso -as mkisofs -quiet -r -J -V FAILING -o "$build/disc-failing.raw" "$build/failing" 2> "$build/xorriso.log" || {
    cat "$build/xorriso.log" >&2
    exit 1
}
for medium in stick-failing disc-failing; do
    qemu-img convert -f raw -O qcow2 "$build/$medium.raw" "$build/$medium.qcow2"
    python3 - "$build/$medium.qcow2" > "$build/$medium.sector" << 'EOF_SECTOR'
import sys
data = open(sys.argv[1], "rb").read()
start = data.find(b"000000000000000\n000000000000001\n")
if start < 0 or start % 512 != 0:
    sys.exit("make-images: Big.bin does not start at a sector of " + sys.argv[1])
print(start // 512 + 4096)
EOF_SECTOR
done

for file in vmlinuz initrd.gz system.img disk.img stick.img stick-part.img second.img linux.img stick-many.img \
    win11.img win10.img stick-exfat.img disk-external.img stick-gpt.img stick-blank.img disk-hibernated.img \
    stick-fat-ntfs.img disk-external-gpt.img stick-hibernated.img stick-crafted.img sd-card.img card-fat32.img \
    card-exfat.img card-linux.img disc-photos.iso \
    disc-movies.iso disc-udf.iso stick-failing.qcow2 stick-failing.sector disc-failing.qcow2 disc-failing.sector; do
    mv -f "$build/$file" "$out/$file"
done
echo "$version" > "$out/kernel-version"
