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
#   disk-hibernated.img
#                     the same as disk.img, but Windows is hibernated: the NTFS partition
#                     also holds hiberfil.sys, whose first bytes are "HIBR"
#   stick.img         a USB stick: FAT16 on the whole disk, no partition table
#   stick-part.img    a USB stick with an MBR table and one FAT16 (e) partition
#   second.img        a second fixed disk: an MBR table and one FAT16 (e) partition,
#                     Archive/
#   disk-linux.img    a fixed disk holding Linux only: an MBR table and one Linux (83)
#                     partition, ext4, etc/hostname
#   stick-many.img    a USB stick: FAT32 on the whole disk, Music/ with 10 albums of
#                     100 tracks each (1 000 files)
#   disk-win11.img    a Windows 11 disk, GPT: 1 EFI System (FAT32, EFI/), 2 Microsoft
#                     reserved, 3 basic data (NTFS, Windows/, Users/Public/Documents/
#                     readme.txt), 4 Windows recovery environment (NTFS), 5 basic data
#                     (NTFS, Films/Trailer.mkv), 6 basic data (exFAT, Music/Song.mp3)
#   disk-win10.img    a Windows 10 disk, MBR: 1 System Reserved (NTFS, 7, boot mark),
#                     2 NTFS (7) with Windows/ and Users/Public/Documents/readme.txt,
#                     3 Windows recovery environment (NTFS, 27)
#   stick-exfat.img   a big USB stick as Windows formats it: an MBR table and one
#                     partition (7), exFAT labelled STICK, Music/Song.flac
#   disk-external.img an external hard disk: an MBR table and one partition (7), NTFS
#                     labelled External, Films/Holiday.mkv and the symbolic link
#                     Films/Latest.mkv to it
#   stick-gpt.img     an external disk formatted on GPT: 1 Microsoft reserved (no file
#                     system), 2 basic data (FAT32, Photos/Garden.jpg)
#   stick-blank.img   a USB stick with an MBR table and one FAT32 (c) partition that holds
#                     no file system
#   stick-fat-ntfs.img
#                     a USB stick with an MBR table and two partitions: 1 FAT32 (c),
#                     Photos/Summer.jpg; 2 NTFS (7), Films/Party.mkv
#   disk-external-gpt.img
#                     an external disk on GPT with two basic data partitions: 1 NTFS,
#                     Films/Concert.mkv; 2 FAT32, Music/Live.mp3
#   stick-hibernated.img
#                     an NTFS stick (MBR, one partition, 7) of a hibernated Windows: its
#                     hiberfil.sys begins "HIBR"; Documents/Letter.txt
#   stick-crafted.img an NTFS stick (MBR, one partition, 7) made against the PC that reads
#                     it: zero, a character device node (1:5) anybody may open; rootid, a
#                     copy of id(1) owned by root and set-user-ID; Notes.txt, a symbolic
#                     link to /tmp/vm-target; and readme.txt
#   sd-card.img       a camera's SD card, 32 MiB (QEMU's SD card has a power of two):
#                     an MBR table and one FAT16 (e) partition, DCIM/100CAMERA/IMG_0001.JPG
#   card-fat32.img    a camera's memory card, 64 MiB: an MBR table and one FAT32 (c)
#                     partition, DCIM/100PHOTO/IMG_0100.JPG
#   card-exfat.img    a big memory card, 32 MiB: an MBR table and one partition (7), exFAT
#                     labelled CARD, Videos/Clip.mp4
#   card-linux.img    a memory card that holds Linux only, 16 MiB: an MBR table and one
#                     Linux (83) partition, ext4, notes.txt
# Needs root (the NTFS and exFAT file systems are filled through FUSE mounts in a private
# namespace; exFAT's through a loop device for the moment).
# Usage: testbed/make-disk.sh OUTDIR
set -euo pipefail
source "$(dirname "$0")/common.sh"

[ $# -eq 1 ] || tb_die "usage: make-disk.sh OUTDIR"
out=$1
mkdir -p "$out"
build=$(mktemp -d "${TMPDIR:-/tmp}/storvane-disk.XXXXXX")
# The loop device of an exFAT image being filled, detached however the script ends.
fill_loop=
trap '[ -z "$fill_loop" ] || losetup -d "$fill_loop"; rm -rf "$build"' EXIT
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

# fuse_fill IMAGE TREE [SCRIPT]: copies TREE into the NTFS or exFAT file system IMAGE (by
# its name's ending) through its FUSE driver, ntfs-3g or exfat-fuse (which wants a block
# device: a loop device for the moment), in a private mount and process namespace so that
# neither the mount nor the driver's process can outlive this script. SCRIPT (NTFS only),
# bash run in the mounted file system after the copy, makes what a copy cannot: ntfs-3g
# then keeps owners and modes (its "permissions"), set-user-ID bits, device nodes and
# symbolic links too.
fuse_fill() {
    local image=$1 tree=$2 script=${3:-} mnt
    mnt=$(mktemp -d "$build/mnt.XXXXXX")
    if [[ $image == *.exfat ]]; then
        fill_loop=$(losetup --find --show "$image")
    fi
    unshare --mount --propagation private --pid --fork --kill-child bash -c '
        set -euo pipefail
        if [ -n "$4" ]; then
            mount.exfat-fuse -d "$4" "$2" > "$5" 2>&1 &
        else
            ntfs-3g -o "no_detach${6:+,permissions}" "$1" "$2" 2> "$5" &
        fi
        driver=$!
        for i in $(seq 50); do mountpoint -q "$2" && break; sleep 0.1; done
        mountpoint -q "$2" || { cat "$5" >&2; echo "make-disk: the FUSE driver of $1 did not mount" >&2; exit 1; }
        cp -r "$3"/. "$2"/
        [ -z "$6" ] || (cd "$2" && eval "$6")
        umount "$2"
        wait "$driver"
    ' fuse-fill "$image" "$mnt" "$tree" "$fill_loop" "$build/fuse-fill.log" "$script"
    if [ -n "$fill_loop" ]; then
        losetup -d "$fill_loop"
        fill_loop=
    fi
}

# ntfs IMAGE MIB LABEL TREE [SCRIPT]: an NTFS file system holding the files of TREE (and
# what SCRIPT makes, see fuse_fill).
ntfs() {
    truncate -s "${2}M" "$1"
    mkntfs -q -F -Q -L "$3" "$1" 2> "$build/mkntfs.log" || {
        cat "$build/mkntfs.log" >&2
        exit 1
    }
    fuse_fill "$1" "$4" "${5:-}"
}

# hiberfil DIR: the hibernation file that Windows leaves at the root of a hibernated
# system, as far as NTFS drivers look at it: its first four bytes are "HIBR" (ntfs-3g
# reads the first 4 KiB).
hiberfil() {
    { printf 'HIBR' && head -c 65532 /dev/zero; } > "$1/hiberfil.sys"
}

# exfat IMAGE MIB LABEL TREE: an exFAT file system holding the files of TREE (IMAGE ends
# in .exfat, see fuse_fill).
exfat() {
    truncate -s "${2}M" "$1"
    mkfs.exfat -L "$3" "$1" > "$build/mkfs.exfat.log" || {
        cat "$build/mkfs.exfat.log" >&2
        exit 1
    }
    fuse_fill "$1" "$4"
}

ntfs "$fs/ntfs.img" 24 WINXP "$t/ntfs"
cp -r "$t/ntfs" "$t/ntfs-hibernated"
hiberfil "$t/ntfs-hibernated"
ntfs "$fs/ntfs-hibernated.img" 24 WINXP "$t/ntfs-hibernated"

# The fixed disk, all three variants.
for variant in standard damaged hibernated; do
    case $variant in
        standard) disk=$build/disk.img ;;
        *) disk=$build/disk-$variant.img ;;
    esac
    truncate -s 160M "$disk"
    {
        echo "label: dos"
        echo "label-id: 0x5eed0001"
        echo "size=40MiB, type=c"
        echo "size=24MiB, type=7, bootable"
        echo "size=8MiB, type=83"
        echo "type=5"
        [ "$variant" != damaged ] || echo "size=40MiB, type=c"
        echo "size=16MiB, type=e"
    } | sfdisk -q --no-reread --no-tell-kernel "$disk" > /dev/null
    place "$disk" 1 "$fs/fat32.img"
    if [ "$variant" = hibernated ]; then
        place "$disk" 2 "$fs/ntfs-hibernated.img"
    else
        place "$disk" 2 "$fs/ntfs.img"
    fi
    place "$disk" 3 "$fs/linux.img"
    if [ "$variant" != damaged ]; then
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

# The disks of PCs of today. Windows 11's as PCs ship it, GPT: EFI System (FAT32),
# Microsoft reserved, the system (NTFS), the recovery environment (NTFS), then two data
# partitions (NTFS, exFAT). Windows 10's on MBR: System Reserved (NTFS, boot mark), the
# system (NTFS), the recovery environment (type 27, NTFS).
write "$t/efi/EFI/Boot/bootx64.efi" "EFI sample loader"
write "$t/win11/Windows/System32/drivers/etc/hosts" "127.0.0.1 localhost"
write "$t/win11/Users/Public/Documents/readme.txt" "Hello from Windows 11."
write "$t/winre/Recovery/WindowsRE/boot.sdi" "Recovery sample"
write "$t/data/Films/Trailer.mkv" "Matroska sample from the NTFS data partition"
write "$t/exfat/Music/Song.mp3" "ID3 sample from the exFAT partition"
write "$t/reserved/Boot/BCD" "Boot configuration sample"
write "$t/win10/Windows/win.ini" "[windows]"
write "$t/win10/Users/Public/Documents/readme.txt" "Hello from Windows 10."
fat "$fs/efi.img" 40 32 5EED0050 "$t/efi"
ntfs "$fs/win11.ntfs" 24 Windows "$t/win11"
ntfs "$fs/winre.ntfs" 8 Recovery "$t/winre"
ntfs "$fs/data.ntfs" 16 Data "$t/data"
exfat "$fs/media.exfat" 16 Media "$t/exfat"
ntfs "$fs/reserved.ntfs" 8 "System Reserved" "$t/reserved"
ntfs "$fs/win10.ntfs" 24 Windows "$t/win10"

basic_data=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7
truncate -s 128M "$build/disk-win11.img"
{
    echo "label: gpt"
    echo "label-id: 5EED0050-0000-4000-8000-000000000011"
    echo "size=40MiB, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B"
    echo "size=16MiB, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE"
    echo "size=24MiB, type=$basic_data"
    echo "size=8MiB, type=DE94BBA4-06D1-4D40-A16A-BFD50179D6AC"
    echo "size=16MiB, type=$basic_data"
    echo "size=16MiB, type=$basic_data"
} | sfdisk -q --no-reread --no-tell-kernel "$build/disk-win11.img" > /dev/null
place "$build/disk-win11.img" 1 "$fs/efi.img"
place "$build/disk-win11.img" 3 "$fs/win11.ntfs"
place "$build/disk-win11.img" 4 "$fs/winre.ntfs"
place "$build/disk-win11.img" 5 "$fs/data.ntfs"
place "$build/disk-win11.img" 6 "$fs/media.exfat"

truncate -s 48M "$build/disk-win10.img"
printf 'label: dos\nlabel-id: 0x5eed0060\nsize=8MiB, type=7, bootable\nsize=24MiB, type=7\nsize=8MiB, type=27\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/disk-win10.img" > /dev/null
place "$build/disk-win10.img" 1 "$fs/reserved.ntfs"
place "$build/disk-win10.img" 2 "$fs/win10.ntfs"
place "$build/disk-win10.img" 3 "$fs/winre.ntfs"

# The sticks and external disks of today: a big stick as Windows formats it (exFAT in a
# type 7 partition), an external hard disk (NTFS), an external disk formatted on GPT
# (Microsoft reserved, then FAT32 in a basic data partition), and a stick whose one
# partition holds no file system.
write "$t/stick-exfat/Music/Song.flac" "FLAC sample from the exFAT stick"
write "$t/external/Films/Holiday.mkv" "Matroska sample from the external disk"
ln -s Holiday.mkv "$t/external/Films/Latest.mkv"
write "$t/stick-gpt/Photos/Garden.jpg" "JPEG sample from the GPT disk"
exfat "$fs/stick.exfat" 16 STICK "$t/stick-exfat"
ntfs "$fs/external.ntfs" 24 External "$t/external"
fat "$fs/gpt-data.img" 40 32 5EED0085 "$t/stick-gpt"

truncate -s 24M "$build/stick-exfat.img"
printf 'label: dos\nlabel-id: 0x5eed0070\nsize=16MiB, type=7\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/stick-exfat.img" > /dev/null
place "$build/stick-exfat.img" 1 "$fs/stick.exfat"

truncate -s 32M "$build/disk-external.img"
printf 'label: dos\nlabel-id: 0x5eed0080\nsize=24MiB, type=7\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/disk-external.img" > /dev/null
place "$build/disk-external.img" 1 "$fs/external.ntfs"

truncate -s 64M "$build/stick-gpt.img"
{
    echo "label: gpt"
    echo "label-id: 5EED0085-0000-4000-8000-000000000012"
    echo "size=16MiB, type=E3C9E316-0B5C-4DB8-817D-F92DF00215AE"
    echo "size=40MiB, type=$basic_data"
} | sfdisk -q --no-reread --no-tell-kernel "$build/stick-gpt.img" > /dev/null
place "$build/stick-gpt.img" 2 "$fs/gpt-data.img"

truncate -s 16M "$build/stick-blank.img"
printf 'label: dos\nlabel-id: 0x5eed0090\nsize=8MiB, type=c\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/stick-blank.img" > /dev/null

# The disks that must not be used against the PC: a stick with a FAT32 and an NTFS
# partition, an external disk on GPT with an NTFS and a FAT32 one, the stick of a
# hibernated Windows, a stick crafted to reach the PC through a device node, a
# set-user-ID program and a symbolic link, and a camera's SD card.
write "$t/fat-ntfs-fat/Photos/Summer.jpg" "JPEG sample from the FAT partition of the two-partition stick"
write "$t/fat-ntfs-ntfs/Films/Party.mkv" "Matroska sample from the NTFS partition of the two-partition stick"
write "$t/gpt2-ntfs/Films/Concert.mkv" "Matroska sample from the NTFS partition of the GPT disk"
write "$t/gpt2-fat/Music/Live.mp3" "ID3 sample from the FAT partition of the GPT disk"
write "$t/hibernated/Documents/Letter.txt" "A letter on the stick of a hibernated Windows."
hiberfil "$t/hibernated"
write "$t/crafted/readme.txt" "A stick made against the PC that reads it."
write "$t/card/DCIM/100CAMERA/IMG_0001.JPG" "JPEG sample from the SD card"
fat "$fs/fat-ntfs.fat" 40 32 5EED00B1 "$t/fat-ntfs-fat"
ntfs "$fs/fat-ntfs.ntfs" 16 Films "$t/fat-ntfs-ntfs"
ntfs "$fs/gpt2.ntfs" 24 Concerts "$t/gpt2-ntfs"
fat "$fs/gpt2.fat" 40 32 5EED00B2 "$t/gpt2-fat"
ntfs "$fs/hibernated.ntfs" 24 Windows "$t/hibernated"
# (The node is /dev/zero's, which is harmless where it opens; the link's target is made
# by the session that checks it.)
ntfs "$fs/crafted.ntfs" 24 Crafted "$t/crafted" '
    mknod zero c 1 5 && chmod 0666 zero
    cp "$(command -v id)" rootid && chown 0:0 rootid && chmod 4755 rootid
    ln -s /tmp/vm-target Notes.txt'
fat "$fs/card.fat" 24 16 5EED00C1 "$t/card"

truncate -s 64M "$build/stick-fat-ntfs.img"
printf 'label: dos\nlabel-id: 0x5eed00b1\nsize=40MiB, type=c\nsize=16MiB, type=7\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/stick-fat-ntfs.img" > /dev/null
place "$build/stick-fat-ntfs.img" 1 "$fs/fat-ntfs.fat"
place "$build/stick-fat-ntfs.img" 2 "$fs/fat-ntfs.ntfs"

truncate -s 72M "$build/disk-external-gpt.img"
{
    echo "label: gpt"
    echo "label-id: 5EED00B2-0000-4000-8000-000000000013"
    echo "size=24MiB, type=$basic_data"
    echo "size=40MiB, type=$basic_data"
} | sfdisk -q --no-reread --no-tell-kernel "$build/disk-external-gpt.img" > /dev/null
place "$build/disk-external-gpt.img" 1 "$fs/gpt2.ntfs"
place "$build/disk-external-gpt.img" 2 "$fs/gpt2.fat"

for stick in hibernated:5eed00b3 crafted:5eed00b4; do
    name=${stick%:*}
    truncate -s 32M "$build/stick-$name.img"
    printf 'label: dos\nlabel-id: 0x%s\nsize=24MiB, type=7\n' "${stick#*:}" |
        sfdisk -q --no-reread --no-tell-kernel "$build/stick-$name.img" > /dev/null
    place "$build/stick-$name.img" 1 "$fs/$name.ntfs"
done

truncate -s 32M "$build/sd-card.img"
printf 'label: dos\nlabel-id: 0x5eed00c1\nsize=24MiB, type=e\n' |
    sfdisk -q --no-reread --no-tell-kernel "$build/sd-card.img" > /dev/null
place "$build/sd-card.img" 1 "$fs/card.fat"

# The memory cards, for a USB card reader's slots and the PC's own SD slot (whose cards QEMU
# takes only with a size that is a power of two): a camera's FAT32 card, a big exFAT card as
# a camera of today formats it, and a card that holds a Linux file system only.
write "$t/card-fat32/DCIM/100PHOTO/IMG_0100.JPG" "JPEG sample from the FAT32 card"
write "$t/card-exfat/Videos/Clip.mp4" "MP4 sample from the exFAT card"
write "$t/card-linux/notes.txt" "Notes on the Linux card."
fat "$fs/card32.fat" 48 32 5EED00D1 "$t/card-fat32"
exfat "$fs/card.exfat" 24 CARD "$t/card-exfat"
truncate -s 8M "$fs/card.ext4"
mke2fs -q -F -t ext4 -L card -d "$t/card-linux" "$fs/card.ext4"
for card in fat32:64:c:card32.fat:5eed00d1 exfat:32:7:card.exfat:5eed00d2 linux:16:83:card.ext4:5eed00d3; do
    IFS=: read -r name mib type file id <<< "$card"
    truncate -s "${mib}M" "$build/card-$name.img"
    printf 'label: dos\nlabel-id: 0x%s\nsize=%sMiB, type=%s\n' "$id" "$(($(stat -c %s "$fs/$file") / 1048576))" "$type" |
        sfdisk -q --no-reread --no-tell-kernel "$build/card-$name.img" > /dev/null
    place "$build/card-$name.img" 1 "$fs/$file"
done

for image in disk.img disk-damaged.img disk-hibernated.img stick.img stick-part.img second.img disk-linux.img \
    stick-many.img disk-win11.img disk-win10.img stick-exfat.img disk-external.img stick-gpt.img stick-blank.img \
    stick-fat-ntfs.img disk-external-gpt.img stick-hibernated.img stick-crafted.img sd-card.img card-fat32.img \
    card-exfat.img card-linux.img; do
    mv -f "$build/$image" "$out/$image"
done
