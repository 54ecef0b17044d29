# SPDX-License-Identifier: Apache-2.0
# The PC's own SD card slot (sdhci-pci with QEMU's sd-card, a FAT32 card in it at boot: the
# kernel's mmcblk0, of type SD), whose cards go out and in through QEMU's monitor. The card
# in it at the start is mounted at /mnt/sdcard by the USB monitor's first scan, not by
# discovery, with the removable options and without a drive letter; the USB listeners hear
# of it with 36 only, as the slot has no USB port (no 37, no 38), when it is mounted and when
# it is released. Sourced by run-vm-sessions.sh on the machine with the card in its slot.

check "the card in the PC's slot is an SD card to the kernel (mmcblk0, not on USB)" '
    wait_for test -e /sys/block/mmcblk0/mmcblk0p1 && [ "$(cat /sys/block/mmcblk0/device/type)" = SD ] &&
    target=$(readlink -f /sys/block/mmcblk0) && [[ $target == */mmc_host/* && $target != */usb* ]] ||
    { echo "$target"; false; }'

# mounted_removable DIR DEVICE: mounted there from DEVICE with nosuid, nodev and nosymfollow.
mounted_removable='mounted_removable() {
    awk -v dir="$1" -v device="$2" "
        \$1 == device && \$2 == dir { options = \",\" \$4 \",\" }
        END { exit !(options ~ /,nosuid,/ && options ~ /,nodev,/ && options ~ /,nosymfollow,/) }" /proc/self/mounts
};'

check "an object with the USB monitor is watching" start_object
check "the card at the start: mounted on /mnt/sdcard with nosuid, nodev and nosymfollow, told with 36 alone" "
    $mounted_removable"'
    wait_for mounted_removable /mnt/sdcard /dev/mmcblk0p1 && event "usb: the disks changed" && monitor_cycles &&
    [ "$(usb_lines)" -eq 1 ] || { cat /tmp/vm-events; grep " /mnt/" /proc/self/mounts; false; }'
check "nothing of the card is mounted or made under its device name (/mnt/mmcblk0p1)" '
    ! grep -q " /mnt/mmcblk" /proc/self/mounts && ! ls -d /mnt/mmcblk* 2> /dev/null'
check "drives: a row with /mnt/sdcard and no drive name; the drive letters stay C: and D: of the media disk" '
    drives=$(held drives) || exit 1
    letters=$(grep -Eo "^/mnt/[^ ]+ +[A-Z]:" <<< "$drives" | tr -s " " | tr "\n" ";")
    grep -Eq "^/mnt/sdcard +- +vfat +read-write" <<< "$drives" && [ "$letters" = "/mnt/vda2 C:;/mnt/vda5 D:;" ] ||
    { echo "$drives"; false; }'
check "the host lists the card's photo" 'wait_for lists /mnt/sdcard /mnt/sdcard/DCIM/100PHOTO/IMG_0100.JPG'

guest ': > /tmp/vm-events' > /dev/null
vm_sd_card_out
check "the card pulled out: released, /mnt/sdcard gone, told with 36 alone" '
    wait_for bash -c "! test -e /sys/block/mmcblk0" && wait_for bash -c "! test -e /mnt/sdcard" &&
    ! grep -q " /mnt/sdcard " /proc/self/mounts && event "usb: the disks changed" && monitor_cycles &&
    [ "$(usb_lines)" -eq 1 ] || { cat /tmp/vm-events; false; }'
guest ': > /tmp/vm-events' > /dev/null
vm_sd_card_in "$VM_IMAGES" card-exfat.img
check "an exFAT card put in: mounted on /mnt/sdcard again, told with 36 alone, listed" "
    $mounted_removable"'
    wait_for test -e /sys/block/mmcblk0/mmcblk0p1 && wait_for mounted_removable /mnt/sdcard /dev/mmcblk0p1 &&
    event "usb: the disks changed" && wait_for lists /mnt/sdcard /mnt/sdcard/Videos/Clip.mp4 && monitor_cycles &&
    [ "$(usb_lines)" -eq 1 ] || { cat /tmp/vm-events; grep " /mnt/" /proc/self/mounts; false; }'
check "the object ends with the card in" stop_object
nothing_left_check "after the SD slot"
