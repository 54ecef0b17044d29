# SPDX-License-Identifier: Apache-2.0
# A PC with two fixed disks on ATA, the system disk and a second one with one FAT partition,
# beside the media disk vda. The kernel probes disks in parallel, so which of the two ATA
# disks is sda differs from boot to boot: the session finds the second disk by its size and
# shows the disks named sda too (LinZentrova_SKIPSDA 0). The second disk is a fixed disk
# like the others (read-only, listed in the drive table) and never a USB stick; a stick
# plugged in beside them, as sdc, is one. Sourced by run-vm-sessions.sh on the machine with
# the second disk.

settings='export STORVANE_HOST_SETTINGS=/tmp/vm-host.conf; echo "LinZentrova_SKIPSDA = 0" > /tmp/vm-host.conf;'
# The second disk: 24 MiB, 49152 sectors (the system disk has 16 MiB).
second=$(guest 'grep -lx 49152 /sys/block/sd?/size | cut -d/ -f4')
check "the kernel attaches the second disk ($second) through ATA" '
    target=$(readlink -f /sys/block/'"$second"') && echo "$target" &&
    grep -q "/ata[0-9]*/" <<< "$target" && ! grep -q "/usb[0-9]*/" <<< "$target"'
# (The ATA disks come before the Windows partition on vda, so the FAT partition keeps its
# device name.)
check "the second disk's FAT partition is a fixed drive" "$settings"'
    drives=$(ctl drives) || exit 1
    echo "$drives"
    grep -Eq "^/mnt/'"$second"'1 +/dev/'"$second"'1 +vfat +read-only" <<< "$drives" && ! grep -q usb <<< "$drives"'

check "an object with the USB monitor is watching" "$settings start_object"
check "the second disk stays mounted read-only" "mounted_as /mnt/${second}1 vfat ro"
vm_plug_stick "$VM_IMAGES" stick1 stick.img
check "a stick beside them is sdc, mounted and reported" '
    event "usb: sdc mounted on /mnt/usbc" && grep -qx "Notes on the stick." /mnt/usbc/Notes.txt'
vm_pull_stick stick1
check "the pulled stick is unmounted and reported" 'event "usb: sdc unmounted from /mnt/usbc"'
check "no fixed disk is ever taken for a stick" "
    ! grep -q 'usb: sd[ab] ' /tmp/vm-events && ! test -e /mnt/usba && ! test -e /mnt/usbb &&
    mounted_as /mnt/${second}1 vfat ro"
check "the stick's arrival and departure are the only changes" \
    '[ "$(grep -c "usb: the disks changed" /tmp/vm-events)" -eq 2 ]'
check "the object ends" stop_object
nothing_left_check "after the second disk"
