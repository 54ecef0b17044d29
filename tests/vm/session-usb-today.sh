# SPDX-License-Identifier: Apache-2.0
# The sticks and external disks of today, plugged into QEMU's xHCI controller and pulled
# out through its monitor, on a stock system (the ufsd stand-in set aside): a big exFAT
# stick as Windows formats it, an external NTFS disk, an external disk on GPT whose first
# partition is reserved, and a stick whose partition holds no file system. Sourced by
# run-vm-sessions.sh with the machine running.

check "the ufsd stand-in is set aside, and an object with the USB monitor is watching" '
    mv /usr/sbin/mount.ufsd /tmp/vm-mount.ufsd && start_object'
check "one line names the drivers: ntfs-3g and the kernel's exfat" '
    event "CStorvane: NTFS partitions are mounted with ntfs-3g, exFAT partitions with the kernel'"'"'s exfat" &&
    [ "$(grep -c "^CStorvane: NTFS partitions" /tmp/vm-events)" -eq 1 ]'

# mounted_from DIR DEVICE TYPE: mounted from DEVICE with TYPE, read-write, nosuid, nodev.
mounted_from='mounted_from() {
    awk -v dir="$1" -v device="$2" -v type="$3" "
        \$1 == device && \$2 == dir && \$3 == type { options = \",\" \$4 \",\" }
        END { exit !(options ~ /,rw,/ && options ~ /,nosuid,/ && options ~ /,nodev,/) }" /proc/self/mounts
};'

while read -r name image device type file text; do
    guest ': > /tmp/vm-events' > /dev/null
    vm_plug_stick "$VM_IMAGES" "$name" "$image"
    check "$name: mounted and reported (37, then 36)" '
        event "usb: sdb mounted on /mnt/usbb" && event "usb: the disks changed" &&
        events_in_order "usb: sdb mounted on /mnt/usbb" "usb: the disks changed"'
    check "$name: $device is mounted read-write as $type, nosuid and nodev" \
        "$mounted_from mounted_from /mnt/usbb $device $type"
    check "$name: the host reads $file and shows the drive" "
        held 'cat /mnt/usbb/$file' | grep -qxF '$text' &&
        held drives | grep -Eq '^/mnt/usbb +- +$type +read-write'"
    guest ': > /tmp/vm-events' > /dev/null
    vm_pull_stick "$name"
    check "$name: pulled, unmounted and reported (38, then 36), its mount point gone" '
        event "usb: sdb unmounted from /mnt/usbb" &&
        events_in_order "usb: sdb unmounted from /mnt/usbb" "usb: the disks changed" &&
        wait_for bash -c "! test -e /mnt/usbb" && ! grep -q " /mnt/usbb " /proc/self/mounts'
done << 'EOF_DISKS'
exfat-stick stick-exfat.img /dev/sdb1 exfat Music/Song.flac FLAC sample from the exFAT stick
ntfs-disk disk-external.img /dev/sdb1 fuseblk Films/Holiday.mkv Matroska sample from the external disk
gpt-disk stick-gpt.img /dev/sdb2 vfat Photos/Garden.jpg JPEG sample from the GPT disk
EOF_DISKS

guest ': > /tmp/vm-events' > /dev/null
vm_plug_stick "$VM_IMAGES" blank-stick stick-blank.img
check "a stick with no file system: one line, no mount, no mount point, only the change reported" '
    event "CStorvane::mountUsbDevice() /dev/sdb: it holds no FAT, exFAT or NTFS file system; not mounted" &&
    event "usb: the disks changed" && ! grep -q "usb: sdb mounted" /tmp/vm-events &&
    ! grep -q " /mnt/usbb " /proc/self/mounts && ! test -e /mnt/usbb'
check "the object ends with the stick in, and leaves no mount point" 'stop_object && ! test -e /mnt/usbb'
vm_pull_stick blank-stick
check "the ufsd stand-in is back" 'mv /tmp/vm-mount.ufsd /usr/sbin/mount.ufsd && test -x /usr/sbin/mount.ufsd'
nothing_left_check "after today's sticks"
