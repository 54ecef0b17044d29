# SPDX-License-Identifier: Apache-2.0
# A PC without an IDE CD-ROM drive and a USB optical drive (usb-bot with a scsi-cd on
# xHCI, plugged and pulled through QEMU's monitor) that comes after the object started,
# goes with its disc mounted, and comes back under another name. /dev/cdrom is relinked
# by the guest to the drive's srN each time it comes, as udev's cdrom rules would.
# Sourced by run-vm-sessions.sh with the machine running (disks none:cdrom among them).

# optical_drive_is_there: one optical drive in /sys/block, /dev/cdrom relinked to it.
optical_drive_is_there='
    wait_for bash -c "[ \$(ls /sys/block | grep -c ^sr) -eq 1 ]" || exit 1
    name=$(ls /sys/block | grep ^sr)
    ln -sfn "$name" /dev/cdrom && wait_for test -b /dev/cdrom && echo "$name"'
# loadings N, removals N: the disc listeners were told of a disc, of a removal, N times so far.
loadings() { echo "wait_for bash -c '[ \$(grep -cx \"disc: loading (the tray closed)\" /tmp/vm-events) -eq $1 ]'"; }
removals() { echo "wait_for bash -c '[ \$(grep -cx \"disc: removed (the tray opened)\" /tmp/vm-events) -eq $1 ]'"; }

check "the PC has no optical drive: /dev/cdrom leads nowhere" '! [ -e /dev/cdrom ] && ! ls /sys/block | grep -q ^sr'
check "an object with the disc monitor is watching without a drive" 'start_object && monitor_cycles 11'

vm_plug_optical "$VM_IMAGES" usbcd disc-photos.iso
check "a USB optical drive plugged after the start is a drive" "$optical_drive_is_there"
check "the monitor takes the drive when it comes, and tells its disc" "
    wait_for grep -qx 'CStorvane::discMonitorThread() /dev/cdrom: a drive is there' /tmp/vm-events && $(loadings 1)"
check "the disc lists" 'wait_for lists /mnt/cdrom /mnt/cdrom/readme.txt'
check "tray open through the library reaches the listeners" \
    'held "tray open" > /dev/null && event "disc: removed (the tray opened)"'
check "tray close through the library, the disc told and listed again" \
    "held 'tray close' > /dev/null && $(loadings 2) && wait_for lists /mnt/cdrom /mnt/cdrom/readme.txt"

# The disc mounted as the object starts: no event for it (the host asks), and it is the
# object's mount, which goes with the drive.
check "a disc in the drive at the start raises no event" '
    stop_object && mount -t iso9660 -o ro /dev/cdrom /mnt/cdrom && start_object && monitor_cycles 11 &&
    ! grep -q "^disc: " /tmp/vm-events'
vm_pull_optical usbcd
check "the drive pulled with its disc mounted: told once, the disc detached" '
    event "disc: removed (the tray opened)" &&
    wait_for grep -qx "CStorvane::discMonitorThread() /dev/cdrom: the drive went; its disc is released" /tmp/vm-events &&
    wait_for bash -c "! grep -q \" /mnt/cdrom \" /proc/self/mounts" && monitor_cycles 11 &&
    [ "$(grep -c "the drive went" /tmp/vm-events)" -eq 1 ]'

vm_plug_optical "$VM_IMAGES" usbcd disc-movies.iso
check "the drive plugged again is a drive, /dev/cdrom relinked" "$optical_drive_is_there"
check "the monitor follows it and tells its disc" "$(loadings 1)"
check "the new disc mounts afresh and lists its own files" 'wait_for lists /mnt/cdrom /mnt/cdrom/Movies/Trailer.mpg'

# A disc changed while the tray is shut: the drive empty and shut (the eject is seen and
# told), then a disc put in with no tray movement, as a slot-loading drive takes one.
vm_qmp_must eject '{"id": "usbcd-cd"}' > /dev/null
# The object's second removal (the first was the pull): the tray must be seen open before it
# is closed, or the close is no tray movement the monitor saw.
check "the eject reaches the listeners" "$(removals 2)"
vm_qmp_must blockdev-close-tray '{"id": "usbcd-cd"}' > /dev/null
check "the tray shut on no disc is told as ever" "$(loadings 2) && monitor_cycles 11"
vm_qmp_must blockdev-change-medium "{\"id\": \"usbcd-cd\", \"filename\": \"$VM_IMAGES/disc-photos.iso\",
    \"format\": \"raw\", \"read-only-mode\": \"read-only\"}" > /dev/null
check "a disc that arrives with the tray shut is told once and lists" "
    $(loadings 3) && wait_for lists /mnt/cdrom /mnt/cdrom/readme.txt && monitor_cycles 11 &&
    [ \$(grep -cx 'disc: loading (the tray closed)' /tmp/vm-events) -eq 3 ]"

check "the object ends" stop_object
vm_pull_optical usbcd
check "no optical drive is left" 'wait_for bash -c "! ls /sys/block | grep -q ^sr" && ln -sfn sr0 /dev/cdrom'

nothing_left_check "after the USB optical drive"
