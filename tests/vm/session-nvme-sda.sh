# SPDX-License-Identifier: Apache-2.0
# A PC whose one disk is NVMe names its first USB stick sda. By default (the host's setting
# LinZentrova_SKIPSDA 1) disks named sda are left out, which the library says in one line;
# with 0 the stick is a USB drive like any other, letter a. Sourced by run-vm-sessions.sh
# on the machine whose one disk is NVMe.

settings='export STORVANE_HOST_SETTINGS=/tmp/vm-host.conf;'
check "by default: an object with the USB monitor is watching" "$settings"'
    : > /tmp/vm-host.conf && start_object'
vm_plug_stick "$VM_IMAGES" stick1 stick.img
# The library's own lines reach the file when the object flushes its output, at the latest
# as it ends: once the kernel has the disk, two whole cycles of the USB monitor have seen
# it before the object is stopped and its lines counted.
check "by default the stick named sda is left out, and one line says so" "$settings"'
    wait_for test -e /sys/block/sda && monitor_cycles && stop_object || exit 1
    cat /tmp/vm-events
    [ "$(grep -c "sda: a USB disk named sda is left out" /tmp/vm-events)" -eq 1 ] &&
    grep -qx "CStorvane::scanUsbDevices() sda: a USB disk named sda is left out; the setting LinZentrova_SKIPSDA 0 makes it a USB drive" \
        /tmp/vm-events && ! grep -q "usb: sda" /tmp/vm-events && [ -z "$(leftovers)" ]'
vm_pull_stick stick1

check "with 0: an object with the USB monitor is watching" "$settings"'
    echo "LinZentrova_SKIPSDA = 0" > /tmp/vm-host.conf && wait_for bash -c "! test -e /sys/block/sda" && start_object'
vm_plug_stick "$VM_IMAGES" stick2 stick.img
check "with 0 the stick named sda is mounted on /mnt/usba and reported (37, then 36)" '
    event "usb: sda mounted on /mnt/usba" && events_in_order "usb: sda mounted on /mnt/usba" "usb: the disks changed" &&
    mounted_as /mnt/usba vfat rw && grep -qx "Notes on the stick." /mnt/usba/Notes.txt'
guest ': > /tmp/vm-events' > /dev/null
vm_pull_stick stick2
check "with 0 the pulled stick is unmounted and reported (38, then 36)" '
    event "usb: sda unmounted from /mnt/usba" &&
    events_in_order "usb: sda unmounted from /mnt/usba" "usb: the disks changed" &&
    wait_for bash -c "! test -e /mnt/usba"'
check "the object ends" stop_object
nothing_left_check "after the stick named sda"
