# SPDX-License-Identifier: Apache-2.0
# Every volume of an external disk: a stick with a FAT32 and an NTFS partition (MBR) and an
# external disk with an NTFS and a FAT32 partition (GPT), plugged in while the object runs.
# The first mountable partition of each is mounted at /mnt/usbb, the second at /mnt/usbb2,
# each with a record of its own and no drive name; the disk is reported once (one 37), and
# pulled, every volume of it is released with one 38. Sourced by run-vm-sessions.sh with
# the standard machine running.

check "an object with the USB monitor is watching" start_object
while read -r name image first second; do
    guest ': > /tmp/vm-events' > /dev/null
    vm_plug_stick "$VM_IMAGES" "$name" "$image"
    check "$name: sdb1 on /mnt/usbb and sdb2 on /mnt/usbb2, reported once (37, then 36)" '
        event "usb: sdb mounted on /mnt/usbb" && events_in_order "usb: sdb mounted on /mnt/usbb" "usb: the disks changed" &&
        wait_for grep -q "^/dev/sdb2 /mnt/usbb2 " /proc/self/mounts && monitor_cycles &&
        grep -q "^/dev/sdb1 /mnt/usbb " /proc/self/mounts &&
        [ "$(grep -c "mounted on" /tmp/vm-events)" -eq 1 ] || { cat /tmp/vm-events; grep " /mnt/" /proc/self/mounts; false; }'
    check "$name: the host lists a file of each volume" "
        wait_for lists /mnt/usbb /mnt/usbb/$first && wait_for lists /mnt/usbb2 /mnt/usbb2/$second"
    check "$name: drives shows a row for each volume, with no drive name" '
        drives=$(held drives) || exit 1
        grep -Eq "^/mnt/usbb +- " <<< "$drives" && grep -Eq "^/mnt/usbb2 +- " <<< "$drives" || { echo "$drives"; false; }'
    guest ': > /tmp/vm-events' > /dev/null
    vm_pull_stick "$name"
    check "$name: pulled, both volumes released with one 38 (then 36), nothing left under /mnt" '
        event "usb: sdb unmounted from /mnt/usbb" &&
        events_in_order "usb: sdb unmounted from /mnt/usbb" "usb: the disks changed" &&
        wait_for bash -c "! test -e /mnt/usbb && ! test -e /mnt/usbb2" && monitor_cycles &&
        [ "$(grep -c "unmounted from" /tmp/vm-events)" -eq 1 ] && ! grep -q " /mnt/usb" /proc/self/mounts &&
        ! ls -d /mnt/usb* 2> /dev/null || { cat /tmp/vm-events; ls /mnt; false; }'
done << 'EOF_DISKS'
two-part stick-fat-ntfs.img Photos/Summer.jpg Films/Party.mkv
gpt-two disk-external-gpt.img Films/Concert.mkv Music/Live.mp3
EOF_DISKS
check "the object ends" stop_object
nothing_left_check "after the disks with two volumes"
