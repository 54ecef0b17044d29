# SPDX-License-Identifier: Apache-2.0
# USB card readers, plugged into QEMU's xHCI controller after the object started (a usb-bot
# with an empty removable disk per slot; vm_plug_reader), whose cards go in and out through
# QEMU's monitor while the reader stays: for the host a card put in is a stick plugged in,
# and a card pulled out a stick pulled. A reader plugged in empty is nothing; a FAT32 card
# and an exFAT card are mounted at /mnt/usbb with the removable options, listed, and released
# when pulled; a card with no FAT, exFAT or NTFS file system is said once, and tried again
# only when another medium comes; each slot of a two-slot reader is on its own. Sourced by
# run-vm-sessions.sh with the standard machine running.

check "an object with the USB monitor is watching" 'start_object && : > /tmp/vm-events'
vm_plug_reader reader 1
check "a reader plugged in empty is a USB disk of size 0 (sdb), and nothing more: no line, no event, no mount point" '
    wait_for test -e /sys/block/sdb && [ "$(cat /sys/block/sdb/size)" = 0 ] &&
    target=$(readlink -f /sys/block/sdb) && [[ $target == */usb* ]] && monitor_cycles &&
    [ "$(usb_lines)" -eq 0 ] && ! test -e /mnt/usbb || { echo "$target"; cat /tmp/vm-events; ls /mnt; false; }'

# mounted_removable DIR DEVICE: mounted there from DEVICE with nosuid, nodev and nosymfollow.
mounted_removable='mounted_removable() {
    awk -v dir="$1" -v device="$2" "
        \$1 == device && \$2 == dir { options = \",\" \$4 \",\" }
        END { exit !(options ~ /,nosuid,/ && options ~ /,nodev,/ && options ~ /,nosymfollow,/) }" /proc/self/mounts
};'

while read -r card image file; do
    guest ': > /tmp/vm-events' > /dev/null
    vm_card_in "$VM_IMAGES" reader 0 "$image"
    check "$card card put in: mounted on /mnt/usbb with nosuid, nodev and nosymfollow, reported (37, then 36)" "
        $mounted_removable"'
        event "usb: sdb mounted on /mnt/usbb" && events_in_order "usb: sdb mounted on /mnt/usbb" "usb: the disks changed" &&
        mounted_removable /mnt/usbb /dev/sdb1 || { cat /tmp/vm-events; grep " /mnt/" /proc/self/mounts; false; }'
    check "$card card: the host lists $file" "wait_for lists /mnt/usbb /mnt/usbb/$file"
    guest ': > /tmp/vm-events' > /dev/null
    vm_card_out reader 0
    check "$card card pulled out: unmounted and reported (38, then 36), its mount point gone" '
        event "usb: sdb unmounted from /mnt/usbb" &&
        events_in_order "usb: sdb unmounted from /mnt/usbb" "usb: the disks changed" &&
        wait_for bash -c "! test -e /mnt/usbb" && ! grep -q " /mnt/usbb " /proc/self/mounts'
done << 'EOF_CARDS'
FAT32 card-fat32.img DCIM/100PHOTO/IMG_0100.JPG
exFAT card-exfat.img Videos/Clip.mp4
EOF_CARDS

# not_mountable_lines: the object's lines that say that sdb holds nothing it mounts;
# said_not_mountable N: N of them at least.
not_mountable='not_mountable_lines() {
    grep -c "^CStorvane::mountUsbDevice() /dev/sdb: it holds no FAT, exFAT or NTFS file system; not mounted$" /tmp/vm-events
}
said_not_mountable() { [ "$(not_mountable_lines)" -ge "$1" ]; };'
guest ': > /tmp/vm-events' > /dev/null
vm_card_in "$VM_IMAGES" reader 0 card-linux.img
check "a card with a Linux file system only: one line, no mount, no mount point, not tried again over two cycles" "
    $not_mountable"'
    wait_for said_not_mountable 1 || { echo "no line"; cat /tmp/vm-events; exit 1; }
    monitor_cycles && [ "$(not_mountable_lines)" -eq 1 ] && ! grep -q "usb: sdb mounted" /tmp/vm-events &&
    ! grep -q " /mnt/usbb" /proc/self/mounts && ! test -e /mnt/usbb || { cat /tmp/vm-events; ls /mnt; false; }'
vm_card_out reader 0
vm_card_in "$VM_IMAGES" reader 0 card-linux.img
check "the same card put in again is another medium: said once more" "
    $not_mountable"'
    wait_for said_not_mountable 2 || { echo "no second line"; cat /tmp/vm-events; exit 1; }
    monitor_cycles && [ "$(not_mountable_lines)" -eq 2 ] && ! grep -q " /mnt/usbb" /proc/self/mounts &&
    ! test -e /mnt/usbb || { cat /tmp/vm-events; ls /mnt; false; }'
vm_card_out reader 0
vm_pull_reader reader
check "the reader is gone" 'wait_for bash -c "! test -e /sys/block/sdb"'

# A two-slot reader: one USB device, a disk (LUN) per slot, sdb and sdc.
vm_plug_reader twin 2
check "a two-slot reader plugged in empty is two USB disks of size 0 (sdb, sdc), and nothing more" '
    wait_for test -e /sys/block/sdc && [ "$(cat /sys/block/sdb/size):$(cat /sys/block/sdc/size)" = 0:0 ] &&
    monitor_cycles && ! test -e /mnt/usbb && ! test -e /mnt/usbc'
guest ': > /tmp/vm-events' > /dev/null
vm_card_in "$VM_IMAGES" twin 0 card-fat32.img
vm_card_in "$VM_IMAGES" twin 1 card-exfat.img
check "a card in each slot: each mounted on its own (/mnt/usbb, /mnt/usbc) and reported (37 each), both listed" "
    $mounted_removable"'
    event "usb: sdb mounted on /mnt/usbb" && event "usb: sdc mounted on /mnt/usbc" &&
    mounted_removable /mnt/usbb /dev/sdb1 && mounted_removable /mnt/usbc /dev/sdc1 &&
    lists /mnt/usbb /mnt/usbb/DCIM/100PHOTO/IMG_0100.JPG && lists /mnt/usbc /mnt/usbc/Videos/Clip.mp4 ||
    { cat /tmp/vm-events; grep " /mnt/" /proc/self/mounts; false; }'
guest ': > /tmp/vm-events' > /dev/null
vm_card_out twin 0
check "the first slot's card pulled: it alone is released (38, then 36), the second stays" '
    event "usb: sdb unmounted from /mnt/usbb" && events_in_order "usb: sdb unmounted from /mnt/usbb" "usb: the disks changed" &&
    wait_for bash -c "! test -e /mnt/usbb" && monitor_cycles && ! grep -q "usb: sdc" /tmp/vm-events &&
    grep -q " /mnt/usbc " /proc/self/mounts && lists /mnt/usbc /mnt/usbc/Videos/Clip.mp4'
guest ': > /tmp/vm-events' > /dev/null
vm_card_out twin 1
check "the second slot's card pulled: released (38, then 36), nothing of the reader left under /mnt" '
    event "usb: sdc unmounted from /mnt/usbc" && events_in_order "usb: sdc unmounted from /mnt/usbc" "usb: the disks changed" &&
    wait_for bash -c "! test -e /mnt/usbc" && ! grep -q " /mnt/usb" /proc/self/mounts && ! ls -d /mnt/usb* 2> /dev/null'
vm_pull_reader twin
check "the object ends" 'wait_for bash -c "! test -e /sys/block/sdb" && stop_object'
nothing_left_check "after the card readers"
