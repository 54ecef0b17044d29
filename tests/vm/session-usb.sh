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

# A stick pulled while a process holds a file on it open, as a host playing a song does.
guest ': > /tmp/vm-events' > /dev/null
vm_plug_stick "$VM_IMAGES" stick5 stick.img
check "a stick is mounted without set-user-ID programs and device nodes" '
    event "usb: sdb mounted on /mnt/usbb" && mounted_as /mnt/usbb vfat nosuid && mounted_as /mnt/usbb vfat nodev'
check "a process holds a file of the stick open" '
    setsid sleep 600 < /mnt/usbb/Notes.txt > /dev/null 2>&1 &
    echo $! > /tmp/vm-holder.pid
    wait_for bash -c "ls -l /proc/$!/fd/0 | grep -q /mnt/usbb/Notes.txt"'
guest ': > /tmp/vm-events' > /dev/null
vm_pull_stick stick5
check "the stick pulled in use is reported (38, then 36) and nothing of it stays mounted" '
    event "usb: sdb unmounted from /mnt/usbb" &&
    events_in_order "usb: sdb unmounted from /mnt/usbb" "usb: the disks changed" &&
    wait_for bash -c "! test -e /mnt/usbb" && ! grep -q " /mnt/usbb " /proc/self/mounts'
# The letter is free once the kernel has let the disk go and the USB monitor has seen it.
check "once the file is closed, the next stick takes the letter" '
    holder=$(cat /tmp/vm-holder.pid)
    kill "$holder" && wait_for bash -c "! kill -0 $holder 2> /dev/null" &&
        wait_for bash -c "! test -e /sys/block/sdb" && monitor_cycles && : > /tmp/vm-events'
vm_plug_stick "$VM_IMAGES" stick6 stick-part.img
check "the next stick is sdb on /mnt/usbb again" '
    event "usb: sdb mounted on /mnt/usbb" && grep -qx "Report on the partitioned stick." /mnt/usbb/Docs/Report.txt'
vm_pull_stick stick6
check "and is unmounted when pulled" 'event "usb: sdb unmounted from /mnt/usbb" && wait_for bash -c "! test -e /mnt/usbb"'

check "the object ends" stop_object
nothing_left_check "after the sticks"
