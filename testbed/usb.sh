#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Plugs a USB stick into the testbed, or pulls it out. Runs inside the testbed only.
#
#   usb.sh plug [--partitioned|--many|--exfat|--external|--gpt|--blank] [LETTER]
#                                          attach the stick image as a loop device, make
#                                          /dev/sdLETTER (and /dev/sdLETTERN for each
#                                          partition N of an image with a partition
#                                          table), then list sdLETTER in /sys/block,
#                                          linked below a USB bus
#   usb.sh pull [LETTER]                   the reverse: gone from /sys/block first, then
#                                          the nodes and the loop devices (a device still
#                                          mounted stays readable until it is unmounted)
#
# LETTER is b by default. The stick is one of the images make-disk.sh makes:
#   (none)         stick.img          FAT16 on the whole disk, no partition table
#   --partitioned  stick-part.img     MBR, 1 FAT16
#   --many         stick-many.img     FAT32 on the whole disk, 1 000 tracks
#   --exfat        stick-exfat.img    MBR, 1 exFAT (type 7)
#   --external     disk-external.img  MBR, 1 NTFS (type 7): an external hard disk
#   --gpt          stick-gpt.img      GPT, 1 Microsoft reserved (no file system),
#                                     2 basic data (FAT32)
#   --blank        stick-blank.img    MBR, 1 type c holding no file system
# Its content lasts for the testbed's life, across plugs. Each partition gets a loop
# device at its offset (this kernel makes no partition nodes for loop devices), an
# extended partition none, as on the fixed disks.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ -z "${STORVANE_TESTBED:-}" ] || [ ! -d "$TESTBED_RUN" ]; then
    tb_die "usb.sh runs inside the testbed (testbed/run-in-testbed.sh)"
fi

action=${1:-}
[ $# -gt 0 ] && shift
stick=stick.img
case ${1:-} in
    --partitioned) stick="stick-part.img" ;;
    --many) stick="stick-many.img" ;;
    --exfat) stick="stick-exfat.img" ;;
    --external) stick="disk-external.img" ;;
    --gpt) stick="stick-gpt.img" ;;
    --blank) stick="stick-blank.img" ;;
esac
[ "$stick" = stick.img ] || shift
letter=${1:-b}
[[ $letter =~ ^[b-z]$ ]] || tb_die "usb.sh: the letter is one of b to z, not '$letter'"
disk=sd$letter
state=$TESTBED_RUN/usb/$disk

# attach IMAGE [LOSETUP OPTIONS...]: attaches a loop device through the namespace's own
# /dev: the kernel names a free device, its node is made here, then it is attached
# (again with another device if a process elsewhere was quicker).
attach() {
    local image=$1 loop number attempt major minor
    shift
    for attempt in 1 2 3 4 5; do
        loop=$(losetup --find)
        number=${loop#/dev/loop}
        if [ ! -e "$loop" ]; then
            IFS=: read -r major minor < "/sys/class/block/loop$number/dev"
            mknod -m 660 "$loop" b "$major" "$minor"
        fi
        if losetup "$@" "$loop" "$image" 2> /dev/null; then
            echo "$loop"
            return 0
        fi
    done
    tb_die "usb.sh: no loop device could be attached"
}

case $action in
    plug)
        [ ! -e "$state" ] || tb_die "usb.sh: $disk is plugged in already"
        [ ! -e "/sys/block/$disk" ] || tb_die "usb.sh: $disk is a fixed disk of the testbed"
        image=$STORVANE_TESTBED_WORK/$stick
        [ -f "$image" ] || tb_die "usb.sh: no $stick in $STORVANE_TESTBED_WORK"
        # $state: each node made and the loop device behind it, one pair a line.
        whole=$(attach "$image")
        echo "$disk $whole" > "$state"
        read -r major minor < <(tb_devnum "$whole")
        mknod -m 660 "/dev/$disk" b "$major" "$minor"
        while read -r number start sectors type; do
            case $type in
                5 | f | 85) continue ;;
            esac
            part=$(attach "$image" --offset $((start * 512)) --sizelimit $((sectors * 512)))
            echo "$disk$number $part" >> "$state"
            read -r major minor < <(tb_devnum "$part")
            mknod -m 660 "/dev/$disk$number" b "$major" "$minor"
        done < <(tb_partitions "$image")
        tb_add_sys_block "$disk" "$(tb_usb_target "$disk")" "$whole"
        ;;
    pull)
        [ -e "$state" ] || tb_die "usb.sh: $disk is not plugged in"
        target=$(readlink "/sys/block/$disk")
        rm -f "/sys/block/$disk"
        # The stick's device goes with it: its port's directory below the USB bus.
        port=${target#../devices/pci0000:00/0000:00:14.0/usb2/}
        rm -rf "$TESTBED_PCI_ROOT/0000:00:14.0/usb2/${port%%/*}"
        while read -r node _; do
            rm -f "/dev/$node"
        done < "$state"
        while read -r _ loop; do
            losetup --detach "$loop" 2> /dev/null || true
            rm -f "$loop"
        done < "$state"
        rm -f "$state"
        ;;
    *)
        tb_die "usage: usb.sh plug [--partitioned|--many|--exfat|--external|--gpt|--blank] [LETTER] | usb.sh pull [LETTER]"
        ;;
esac
