# SPDX-License-Identifier: Apache-2.0
# A PC with two fixed disks on ATA: the system disk sda and beside it sdb, with one FAT
# partition; the media disk is vda. sdb is a fixed disk like the others (read-only, with a
# drive letter) and never a USB stick; a stick plugged in beside it, as sdc, is one.
# Sourced by run-vm-sessions.sh on the machine with the second disk.

check "the kernel attaches sdb through ATA" '
    target=$(readlink -f /sys/block/sdb) && echo "$target" &&
    grep -q "/ata[0-9]*/" <<< "$target" && ! grep -q "/usb[0-9]*/" <<< "$target"'
# (sdb comes before the Windows partition on vda, so its FAT partition keeps its device name.)
check "the second disk's FAT partition is a fixed drive" '
    drives=$(ctl drives) || exit 1
    echo "$drives"
    grep -Eq "^/mnt/sdb1 +/dev/sdb1 +vfat +read-only" <<< "$drives" && ! grep -q usb <<< "$drives"'

check "an object with the USB monitor is watching" start_object
check "the second disk stays mounted read-only" 'mounted_as /mnt/sdb1 vfat ro'
vm_plug_stick "$VM_IMAGES" stick1 stick.img
check "a stick beside it is sdc, mounted and reported" '
    event "usb: sdc mounted on /mnt/usbc" && grep -qx "Notes on the stick." /mnt/usbc/Notes.txt'
vm_pull_stick stick1
check "the pulled stick is unmounted and reported" 'event "usb: sdc unmounted from /mnt/usbc"'
check "the fixed disk is never taken for a stick" '
    ! grep -q "usb: sdb" /tmp/vm-events && ! test -e /mnt/usbb && mounted_as /mnt/sdb1 vfat ro'
check "the stick's arrival and departure are the only changes" \
    '[ "$(grep -c "usb: the disks changed" /tmp/vm-events)" -eq 2 ]'
check "the object ends" stop_object
nothing_left_check "after the second disk"
