# SPDX-License-Identifier: Apache-2.0
# What counts as a fixed disk, and how it is mounted, on a machine whose media disk holds a
# hibernated Windows (disk-hibernated.img on virtio: its NTFS partition vda2, C:, holds a
# hiberfil.sys that begins "HIBR") and whose own card slot holds a camera's SD card at boot
# (sd-card.img, mmcblk0, one FAT16 partition): the card is no fixed disk (discovery neither
# mounts nor letters it; the USB monitor's /mnt/sdcard is the sd-slot session's), and a loop
# device that holds a FAT partition is never mounted; every mount
# is nosuid and nodev; and C:, which zentrova asks writable,
# comes up read-only (ntfs-3g falls back to it and succeeds), which the object says in one
# line and records, so that the host's write fails. Sourced by run-vm-sessions.sh on that
# machine.

check "the card in the PC's own slot is an SD card to the kernel (mmcblk0, not on USB)" '
    wait_for test -e /sys/block/mmcblk0/mmcblk0p1 && [ "$(cat /sys/block/mmcblk0/device/type)" = SD ] &&
    target=$(readlink -f /sys/block/mmcblk0) && [[ $target == */mmc_host/* && $target != */usb* ]] ||
    { echo "$target"; false; }'
check "a loop device holds a FAT partition (loop0p1), as an image attached by hand does" '
    truncate -s 24M /tmp/vm-loop.img && printf "label: dos\nsize=16MiB, type=e\n" | sfdisk -q /tmp/vm-loop.img &&
    [ "$(losetup --find --show --partscan /tmp/vm-loop.img)" = /dev/loop0 ] && wait_for test -e /dev/loop0p1 &&
    mkfs.vfat -F 16 /dev/loop0p1 > /dev/null && fdisk -l /dev/loop0 | grep -q "^/dev/loop0p1 .* e W95 FAT16"'
check "storvanectl drives: neither is a drive; the drives are C: and D: of the media disk" '
    drives=$(ctl drives) || exit 1
    letters=$(grep -Eo "^/mnt/[^ ]+ +[A-Z]:" <<< "$drives" | tr -s " " | tr "\n" ";")
    [ "$letters" = "/mnt/vda2 C:;/mnt/vda5 D:;" ] && ! grep -Eq "mmcblk|loop" <<< "$drives" || { echo "$drives"; false; }'
check "while an object lives, nothing of either is mounted or made under /mnt" '
    start_object && monitor_cycles && ! grep -E " /mnt/(mmcblk|loop)" /proc/self/mounts &&
    ! ls -d /mnt/mmcblk* /mnt/loop* 2> /dev/null'
check "every mount the object made is nosuid and nodev" 'unsafe=$(unsafe_mounts); [ -z "$unsafe" ] || { echo "$unsafe"; false; }'
check "the object ends, and the loop device is detached" 'stop_object && losetup -d /dev/loop0 && rm /tmp/vm-loop.img'

# zentrova asks C: writable, through the ufsd stand-in (the appliance's command) and then,
# the stand-in set aside, as a stock system mounts NTFS (ntfs-3g's own command).
check "the host has data to write" 'echo "Written by the host." > /tmp/vm-data'
for system in appliance stock; do
    if [ "$system" = stock ]; then
        check "stock: the ufsd stand-in is set aside" 'mv /usr/sbin/mount.ufsd /tmp/vm-mount.ufsd'
    fi
    check "$system: with zentrova naming the hibernated C:, an object is watching" 'zentrova=/dev/vda2 start_object'
    check "$system: C: is mounted read-only by the kernel, and one line says so" '
        mounted_as /mnt/vda2 fuseblk ro && test -f /mnt/vda2/hiberfil.sys &&
        wait_for said_read_only /dev/vda2 && monitor_cycles &&
        [ "$(read_only_lines /dev/vda2)" -eq 1 ] || { grep -F /dev/vda2 /tmp/vm-events; false; }'
    check "$system: drives shows C: read-only" '
        drives=$(held drives); grep -Eq "^/mnt/vda2 +C: +fuseblk +read-only" <<< "$drives" || { echo "$drives"; false; }'
    check "$system: the host's write to C: fails: read-only file system" '
        out=$(held "write --from /tmp/vm-data C:\\hello.txt") && { echo "written: $out"; exit 1; }
        grep -q "^storvanectl: cannot open C:\\\\hello.txt: Read-only file system$" <<< "$out" &&
        ! test -e /mnt/vda2/hello.txt || { echo "$out"; false; }'
    check "$system: every mount the object made is nosuid and nodev, the writable one too" '
        unsafe=$(unsafe_mounts); [ -z "$unsafe" ] || { echo "$unsafe"; false; }'
    check "$system: the object ends" stop_object
done
check "the ufsd stand-in is back" '
    mv /tmp/vm-mount.ufsd /usr/sbin/mount.ufsd && test -x /usr/sbin/mount.ufsd && rm -f /tmp/vm-data'
nothing_left_check "after the fixed disks"
