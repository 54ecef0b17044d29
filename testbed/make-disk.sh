#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the testbed's disk images in OUTDIR:
#   disk.img          the media PC's fixed disk, with an MBR partition table:
#                       1  FAT32 (c)   Music/, Pictures/; no Windows directory;
#                                      Music/Track01.mp3 dated 2023-12-31 23:58
#                       2  NTFS (7)    WINDOWS/, Documents/readme.txt; boot mark
#                       3  Linux (83)  ext2
#                       4  extended (5)
#                       5  FAT16 (e)   Videos/; Videos/Clip.avi dated 2024-01-31 20:18
#   disk-damaged.img  the same, but logical 5 is a FAT32 (c) partition whose boot sector
#                     is wiped, and the FAT16 partition follows it as 6
#   stick.img         a USB stick: FAT16 on the whole disk, no partition table
#   stick-part.img    a USB stick with an MBR table and one FAT16 (e) partition
#   second.img        a second fixed disk: an MBR table and one FAT16 (e) partition,
#                     Archive/
#   disk-linux.img    a fixed disk holding Linux only: an MBR table and one Linux (83)
#                     partition, ext4, etc/hostname
#   stick-many.img    a USB stick: FAT32 on the whole disk, Music/ with 10 albums of
#                     100 tracks each (1 000 files)
# Needs root (the NTFS partition is filled through a FUSE mount in a private namespace).
# Usage: testbed/make-disk.sh OUTDIR
set -euo pipefail
source "$(dirname "$0")/common.sh"

[ $# -eq 1 ] || tb_die "usage: make-disk.sh OUTDIR"
out=$1
mkdir -p "$out"
build=$(mktemp -d "${TMPDIR:-/tmp}/storvane-disk.XXXXXX")
trap 'rm -rf "$build"' EXIT
export MTOOLS_SKIP_CHECK=1

# write FILE TEXT: a small file of the sample content.
write() {
    mkdir -p "$(dirname "$1")"
    printf '%s\n' "$2" > "$1"
}

# fat IMAGE MIB BITS SERIAL TREE: a FAT file system holding the files of TREE.
fat() {
    local image=$1 mib=$2 bits=$3 serial=$4 tree=$5
    rm -f "$image"
    truncate -s "${mib}M" "$image"
    if [ "$bits" = 32 ]; then
        mkfs.vfat -F 32 -s 1 -i "$serial" "$image" > /dev/null
    else
        mkfs.vfat -F "$bits" -i "$serial" "$image" > /dev/null
    fi
    if [ -n "$(ls -A "$tree")" ]; then
        mcopy -i "$image" -s -Q -m "$tree"/* ::/
    fi
}

# place DISK NUMBER FS: writes a file system image into a partition of a disk image.
place() {
    local disk=$1 number=$2 fs=$3 start
    start=$(tb_partitions "$disk" | awk -v n="$number" '$1 == n { print $2 }')
    [ -n "$start" ] || tb_die "make-disk: $disk has no partition $number"
    dd if="$fs" of="$disk" bs=1M seek=$((start * 512)) oflag=seek_bytes conv=notrunc,sparse status=none
}

# The sample content.
t=$build/trees
write "$t/fat32/Music/Track01.mp3" "ID3 sample track one"
write "$t/fat32/Music/Track02.mp3" "ID3 sample track two"
write "$t/fat32/Pictures/Holiday.jpg" "JPEG sample picture"
write "$t/ntfs/Documents/readme.txt" "Hello from the Windows partition."
write "$t/ntfs/WINDOWS/system32/drivers/etc/hosts" "127.0.0.1 localhost"
write "$t/ntfs/WINDOWS/win.ini" "[windows]"
mkdir -p "$t/ntfs/Program Files"
write "$t/fat16/Videos/Clip.avi" "RIFF sample clip"
write "$t/linux/etc/hostname" "mediapc"
write "$t/stick/Photos/Beach.jpg" "JPEG sample from the stick"
write "$t/stick/Notes.txt" "Notes on the stick."
write "$t/stick-part/Docs/Report.txt" "Report on the partitioned stick."
write "$t/second/Archive/Old.txt" "An old file on the second disk."
mkdir -p "$t/empty"
# Dates that a driver reading the month wrong cannot show right: the last day of a year
# and the 31st of a month followed by a shorter one (FAT keeps local time, to two seconds).
touch -d "2023-12-31 23:58:00" "$t/fat32/Music/Track01.mp3"
touch -d "2024-01-31 20:18:00" "$t/fat16/Videos/Clip.avi"

# The file systems.
fs=$build/fs
mkdir -p "$fs"
fat "$fs/fat32.img" 40 32 5EED0001 "$t/fat32"
fat "$fs/fat16.img" 16 16 5EED0005 "$t/fat16"
fat "$fs/stick.img" 16 16 5EED0010 "$t/stick"
fat "$fs/stick-part.img" 16 16 5EED0011 "$t/stick-part"
fat "$fs/second.img" 16 16 5EED0020 "$t/second"
# Damaged: a FAT32 file system whose boot sector past the jump and the OEM name is wiped
# (sector size, cluster size, FAT count, everything), signature included.
fat "$fs/damaged.img" 40 32 5EED0006 "$t/empty"
dd if=/dev/zero of="$fs/damaged.img" bs=1 seek=11 count=501 conv=notrunc status=none
truncate -s 8M "$fs/linux.img"
mke2fs -q -F -t ext2 -L linux -d "$t/linux" "$fs/linux.img"
truncate -s 24M "$fs/ntfs.img"
mkntfs -q -F -Q -L WINXP "$fs/ntfs.img" 2> "$build/mkntfs.log" || {
    cat "$build/mkntfs.log" >&2
    exit 1
}

# Fills the NTFS image through ntfs-3g, in a private mount and process namespace so that
# neither the mount nor the driver's process can outlive this script.
mkdir -p "$build/ntfs-mnt"
unshare --mount --propagation private --pid --fork --kill-child bash -c '
    set -euo pipefail
    ntfs-3g -o no_detach "$1" "$2" 2> "$4" &
    driver=$!
    for i in $(seq 50); do mountpoint -q "$2" && break; sleep 0.1; done
    mountpoint -q "$2" || { cat "$4" >&2; echo "make-disk: ntfs-3g did not mount" >&2; exit 1; }
    cp -r "$3"/. "$2"/
    umount "$2"
    wait "$driver"
' fill-ntfs "$fs/ntfs.img" "$build/ntfs-mnt" "$t/ntfs" "$build/ntfs-3g.log"

# The fixed disk, both variants.
for variant in standard damaged; do
    if [ "$variant" = standard ]; then disk=$build/disk.img; else disk=$build/disk-damaged.img; fi
    truncate -s 160M "$disk"
    {
        echo "label: dos"
        echo "label-id: 0x5eed0001"
        echo "size=40MiB, type=c"
        echo "size=24MiB, type=7, bootable"
        echo "size=8MiB, type=83"
        echo "type=5"
        [ "$variant" = standard ] || echo "size=40MiB, type=c"
        echo "size=16MiB, type=e"
    } | sfdisk -q --no-reread --no-tell-kernel "$disk" > /dev/null
    place "$disk" 1 "$fs/fat32.img"
    place "$disk" 2 "$fs/ntfs.img"
    place "$disk" 3 "$fs/linux.img"
    if [ "$variant" = standard ]; then
        place "$disk" 5 "$fs/fat16.img"
    else
        place "$disk" 5 "$fs/damaged.img"
        place "$disk" 6 "$fs/fat16.img"
    fi
done

# The sticks.
cp --sparse=always "$fs/stick.img" "$build/stick.img"
truncate -s 24M "$build/stick-part.img"
printf 'label: dos\nlabel-id: 0x5eed0011\nsize=16MiB, type=e\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/stick-part.img" > /dev/null
place "$build/stick-part.img" 1 "$fs/stick-part.img"

# The second fixed disk.
truncate -s 24M "$build/second.img"
printf 'label: dos\nlabel-id: 0x5eed0020\nsize=16MiB, type=e\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/second.img" > /dev/null
place "$build/second.img" 1 "$fs/second.img"

# The disk of a PC that holds Linux only.
truncate -s 24M "$fs/ext4.img"
mke2fs -q -F -t ext4 -L mediapc -d "$t/linux" "$fs/ext4.img"
truncate -s 32M "$build/disk-linux.img"
printf 'label: dos\nlabel-id: 0x5eed0030\nsize=24MiB, type=83\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/disk-linux.img" > /dev/null
place "$build/disk-linux.img" 1 "$fs/ext4.img"

# The stick of a thousand tracks.
for album in $(seq 0 9); do
    mkdir -p "$t/stick-many/Music/Album $album"
    for track in $(seq -w 0 99); do
        printf 'ID3 album %s track %s\n' "$album" "$track" > "$t/stick-many/Music/Album $album/Track $track.mp3"
    done
done
fat "$build/stick-many.img" 40 32 5EED0040 "$t/stick-many"

for image in disk.img disk-damaged.img stick.img stick-part.img second.img disk-linux.img stick-many.img; do
    mv -f "$build/$image" "$out/$image"
done
