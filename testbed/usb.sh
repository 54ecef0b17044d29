#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Plugs a USB stick into the testbed, or pulls it out. Runs inside the testbed only.
#
#   usb.sh plug [--partitioned|--many] [LETTER]
#                                          attach the stick image as a loop device, make
#                                          /dev/sdLETTER (and /dev/sdLETTER1 for the
#                                          partitioned stick), then list sdLETTER in
#                                          /sys/block, linked below a USB bus
#   usb.sh pull [LETTER]                   the reverse: gone from /sys/block first, then
#                                          the nodes and the loop devices (a device still
#                                          mounted stays readable until it is unmounted)
#
# LETTER is b by default. The stick is stick.img (FAT on the whole disk, no partition
# table), with --partitioned stick-part.img (one FAT partition), with --many
# stick-many.img (FAT on the whole disk, 1 000 tracks); its content lasts for the
# testbed's life, across plugs.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ -z "${STORVANE_TESTBED:-}" ] || [ ! -d "$TESTBED_RUN" ]; then
    tb_die "usb.sh runs inside the testbed (testbed/run-in-testbed.sh)"
fi

action=${1:-}
[ $# -gt 0 ] && shift
partitioned=0
stick=stick.img
if [ "${1:-}" = --partitioned ]; then
    partitioned=1
    stick=stick-part.img
    shift
elif [ "${1:-}" = --many ]; then
    stick=stick-many.img
    shift
fi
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
        whole=$(attach "$image")
        echo "$whole" > "$state"
        read -r major minor < <(tb_devnum "$whole")
        mknod -m 660 "/dev/$disk" b "$major" "$minor"
        if [ "$partitioned" -eq 1 ]; then
            read -r _ start sectors _ < <(tb_partitions "$image" | head -n 1)
            part=$(attach "$image" --offset $((start * 512)) --sizelimit $((sectors * 512)))
            echo "$part" >> "$state"
            read -r major minor < <(tb_devnum "$part")
            mknod -m 660 "/dev/${disk}1" b "$major" "$minor"
        fi
        tb_add_sys_block "$disk" "$(tb_usb_target "$disk")" "$whole"
        ;;
    pull)
        [ -e "$state" ] || tb_die "usb.sh: $disk is not plugged in"
        target=$(readlink "/sys/block/$disk")
        rm -f "/sys/block/$disk"
        # The stick's device goes with it: its port's directory below the USB bus.
        port=${target#../devices/pci0000:00/0000:00:14.0/usb2/}
        rm -rf "$TESTBED_PCI_ROOT/0000:00:14.0/usb2/${port%%/*}"
        rm -f "/dev/$disk" "/dev/${disk}1"
        while read -r loop; do
            losetup --detach "$loop" 2> /dev/null || true
            rm -f "$loop"
        done < "$state"
        rm -f "$state"
        ;;
    *)
        tb_die "usage: usb.sh plug [--partitioned|--many] [LETTER] | usb.sh pull [LETTER]"
        ;;
esac
