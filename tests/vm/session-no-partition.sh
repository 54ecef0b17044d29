# SPDX-License-Identifier: Apache-2.0
# A PC of today whose one disk, sda on ATA, holds an ext4 partition and nothing else: no
# partition is mapped. The host's operations take the answer of the last discovery until
# a disk comes or goes or its bound passes, so a USB stick's folder of 1 000 files lists
# with the partitioning tool run at most once. A wrapper first in PATH counts the real
# fdisk's runs. Sourced by run-vm-sessions.sh on the machine whose one disk is linux.img.

counted='mkdir -p /tmp/vm-counted
if [ ! -x /tmp/vm-counted/fdisk ]; then
    printf "#!/bin/sh\necho run >> /tmp/vm-counted/runs\nexec %s \"\$@\"\n" "$(command -v fdisk)" > /tmp/vm-counted/fdisk
    chmod +x /tmp/vm-counted/fdisk
fi
export PATH=/tmp/vm-counted:$PATH
runs() { cat /tmp/vm-counted/runs 2> /dev/null | wc -l; }
'
check "no partition is mapped, and storvanectl drives runs fdisk once" "$counted"'
    : > /tmp/vm-counted/runs
    ctl drives | grep -qx "no partition is mapped" && [ "$(runs)" -eq 1 ]'
check "a host starts" "$counted"'start_object'
vm_plug_stick "$VM_IMAGES" stick1 stick-many.img
check "the stick of 1 000 tracks is sdb, mounted" 'event "usb: sdb mounted on /mnt/usbb"'
check "the host lists its 1 000 tracks with fdisk run at most once" "$counted"'
    : > /tmp/vm-counted/runs
    held "ls -r /mnt/usbb/Music" > /tmp/vm-listing || exit 1
    tracks=$(grep -c " /mnt/usbb/Music/Album [0-9]/Track [0-9][0-9]\.mp3$" /tmp/vm-listing)
    echo "$tracks tracks, fdisk run $(runs) times"
    [ "$tracks" -eq 1000 ] && [ "$(runs)" -le 1 ]'
check "a track of the stick is read" "$counted"'
    held "cat \"/mnt/usbb/Music/Album 7/Track 42.mp3\"" | grep -qx "ID3 album 7 track 42"'
vm_pull_stick stick1
check "the pulled stick is unmounted" 'event "usb: sdb unmounted from /mnt/usbb"'
check "the object ends" stop_object
nothing_left_check "after the PC without partitions"
