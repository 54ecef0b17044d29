# SPDX-License-Identifier: Apache-2.0
# USB sticks plugged into QEMU's xHCI controller and pulled out through its monitor: the
# kernel's usb-storage makes sdb, sdc, and the library's USB monitor mounts them. Sourced
# by run-vm-sessions.sh with the machine running.

check "an object with the USB monitor is watching" start_object

vm_plug_stick "$VM_IMAGES" stick1 stick.img
check "a plugged stick is mounted and reported (37, then 36)" '
    event "usb: sdb mounted on /mnt/usbb" && event "usb: the disks changed" &&
    events_in_order "usb: sdb mounted on /mnt/usbb" "usb: the disks changed"'
check "it is the kernel's vfat" 'mounted_as /mnt/usbb vfat rw'
check "its files are read" 'grep -qx "Notes on the stick." /mnt/usbb/Notes.txt &&
    held "cat /mnt/usbb/Photos/Beach.jpg" | grep -qx "JPEG sample from the stick"'
guest ': > /tmp/vm-events' > /dev/null
vm_pull_stick stick1
check "a stick pulled while mounted is reported (38, then 36)" '
    event "usb: sdb unmounted from /mnt/usbb" && event "usb: the disks changed" &&
    events_in_order "usb: sdb unmounted from /mnt/usbb" "usb: the disks changed"'
check "its mount point is gone" 'wait_for bash -c "! test -e /mnt/usbb" && ! grep -q " /mnt/usbb " /proc/self/mounts'

vm_plug_stick "$VM_IMAGES" stick2 stick-part.img
check "a partitioned stick is mounted and its files read" '
    event "usb: sdb mounted on /mnt/usbb" && grep -qx "Report on the partitioned stick." /mnt/usbb/Docs/Report.txt'
guest ': > /tmp/vm-events' > /dev/null
vm_pull_stick stick2
check "the partitioned stick is unmounted when pulled" '
    event "usb: sdb unmounted from /mnt/usbb" && wait_for bash -c "! test -e /mnt/usbb"'

guest ': > /tmp/vm-events' > /dev/null
vm_plug_stick "$VM_IMAGES" stick3 stick.img
check "the first of two sticks is sdb" 'event "usb: sdb mounted on /mnt/usbb"'
vm_plug_stick "$VM_IMAGES" stick4 stick-part.img
check "the second of two sticks is sdc, both readable" '
    event "usb: sdc mounted on /mnt/usbc" && grep -qx "Notes on the stick." /mnt/usbb/Notes.txt &&
    grep -qx "Report on the partitioned stick." /mnt/usbc/Docs/Report.txt'
vm_pull_stick stick3
vm_pull_stick stick4
check "both are unmounted when pulled" '
    event "usb: sdb unmounted from /mnt/usbb" && event "usb: sdc unmounted from /mnt/usbc" &&
    wait_for bash -c "! test -e /mnt/usbb && ! test -e /mnt/usbc"'

check "the object ends" stop_object
nothing_left_check "after the sticks"
