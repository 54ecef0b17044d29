# SPDX-License-Identifier: Apache-2.0
# The disc and the tray: QEMU's IDE CD-ROM drive (sr0, /dev/cdrom), moved from outside
# through QEMU's monitor and from inside through the library. Sourced by
# run-vm-sessions.sh with the machine running.

check "an object with the disc monitor is watching" start_object
check "its start prints no line of the tools it runs (no rmdir of a /mnt/sd* that is not there)" \
    '! tool_lines'
check "a stale /mnt/sd... directory is removed at the next start, without a word" '
    stop_object && mkdir /mnt/sdz9 && start_object && [ ! -e /mnt/sdz9 ] && ! tool_lines'
check_host "the drive starts empty with its tray shut" tray_is shut

vm_qmp_must blockdev-open-tray '{"id": "cdrom"}' > /dev/null
check "a tray opened from outside reaches the disc listeners" 'event "disc: removed (the tray opened)"'
vm_qmp_must blockdev-change-medium "{\"id\": \"cdrom\", \"filename\": \"$VM_IMAGES/disc-photos.iso\",
    \"format\": \"raw\", \"read-only-mode\": \"read-only\"}" > /dev/null
check "a disc inserted through QEMU's monitor reaches the disc listeners" '
    event "disc: loading (the tray closed)" &&
    events_in_order "disc: removed (the tray opened)" "disc: loading (the tray closed)"'

check "listing the disc in the host mounts it with the kernel's iso9660 and shows its files" '
    dmesg -C
    listing=$(held "ls -r /mnt/cdrom") || exit 1
    echo "$listing"
    grep -Eq " /mnt/cdrom/Photos/Lake.jpg$" <<< "$listing" && grep -Eq " /mnt/cdrom/readme.txt$" <<< "$listing" &&
    dmesg | grep -q "ISO 9660 Extensions" && ! tool_lines - <<< "$listing" &&
    ! tool_lines'
check "the listing gives the disc back" '! grep -q " /mnt/cdrom " /proc/self/mounts'
ioctls=64-bit
file -L "$STORVANE_LIBRARY" | grep -q "ELF 32-bit" && ioctls=32-bit
check "the track table of a data disc is read whole through the $ioctls ioctls, with no audio track" '
    STORVANE_REAL_DRIVE=data "$STORVANE_UNIT_TESTS" --gtest_filter="RealDriveTest.*" > /tmp/vm-tracks 2>&1
    status=$?
    grep -E "^\[ +(OK|FAILED|SKIPPED) +\]|Failure|Expected|Which is" /tmp/vm-tracks
    [ "$status" -eq 0 ] && grep -q "^\[       OK \] RealDriveTest" /tmp/vm-tracks'

# What the kernel made of the disc's mount, noted by a wrapper of mount first in the
# object's PATH as the mount ends (the listing gives the disc back at once).
check "the disc is mounted without set-user-ID programs and device nodes" '
    mkdir -p /tmp/vm-tools && : > /tmp/vm-cdrom-mounts
    printf "%s\n" "#!/bin/sh" "/bin/mount \"\$@\"" "status=\$?" \
        "grep \" /mnt/cdrom \" /proc/self/mounts >> /tmp/vm-cdrom-mounts" "exit \$status" > /tmp/vm-tools/mount
    chmod 755 /tmp/vm-tools/mount
    stop_object && PATH=/tmp/vm-tools:$PATH start_object && held "ls -r /mnt/cdrom" > /dev/null || exit 1
    cat /tmp/vm-cdrom-mounts
    grep -q " iso9660 .*nosuid" /tmp/vm-cdrom-mounts && grep -q " iso9660 .*nodev" /tmp/vm-cdrom-mounts'

# A disc that a host left mounted: the object reads it from the mount table as it starts.
check "a disc left mounted is in the object's mount table" '
    stop_object && mount -t iso9660 -o ro /dev/cdrom /mnt/cdrom && start_object'
vm_qmp_must blockdev-open-tray '{"id": "cdrom"}' > /dev/null
check "the tray opened from outside releases and unmounts the disc and reaches the listeners" '
    event "disc: removed (the tray opened)" && wait_for bash -c "! grep -q \" /mnt/cdrom \" /proc/self/mounts"'
check_host "QEMU shows the tray open" tray_is open
vm_qmp_must blockdev-close-tray '{"id": "cdrom"}' > /dev/null
check "the tray closed from outside reaches the listeners" 'event "disc: loading (the tray closed)"'
check "the disc left on the tray by the button lists again" 'wait_for lists /mnt/cdrom /mnt/cdrom/readme.txt'
# The button again, and the host closes the tray: the drive reports the disc it has just
# loaded to the next command, which the library sends again.
guest ': > /tmp/vm-events' > /dev/null
vm_qmp_must blockdev-open-tray '{"id": "cdrom"}' > /dev/null
check_host "QEMU shows the tray open after the button" tray_is open
check "after the button from outside, told as the tray opened, tray close in the host succeeds" '
    event "disc: removed (the tray opened)" && held "tray close" > /dev/null'
check_host "QEMU shows the tray shut" tray_is shut
check "and the disc lists" 'wait_for lists /mnt/cdrom /mnt/cdrom/readme.txt'

check "tray open through the library" 'held "tray open" > /dev/null && event "disc: removed (the tray opened)"'
check_host "QEMU shows the tray open" tray_is open
check "tray close through the library succeeds" 'held "tray close"'
check_host "QEMU shows the tray shut" tray_is shut
check "the disc is started after the close: it lists again" \
    'wait_for lists /mnt/cdrom /mnt/cdrom/readme.txt'

# The host that holds the drives locks the door; its disc monitor keeps the drive open, so
# the lock lasts until it unlocks or ends.
check "tray lock in the host with the disc monitor running" 'held "tray lock" > /dev/null'
check_host "QEMU shows the tray locked" lock_is on
check_host "an eject from outside is refused while it is locked" outside_eject_refused
check "tray unlock in the host" 'held "tray unlock" > /dev/null'
check_host "QEMU shows the tray unlocked" lock_is off

# storvanectl on its own: its object releases the drive as it ends, and the kernel unlocks
# the door when the drive's last descriptor closes.
check "storvanectl tray lock on its own says how long the lock lasts" '
    stop_object && ctl tray lock | grep -q "the tray is unlocked again as storvanectl ends"'
check_host "QEMU shows the tray unlocked once storvanectl has ended" lock_is off
check "the host watches again" start_object
check_host "an eject from outside goes through" outside_eject
check_host "QEMU shows the tray open after the eject" tray_is open
check "the eject reaches the listeners" 'event "disc: removed (the tray opened)"'
# QEMU's eject takes the disc out: the tray closes on an empty drive.
vm_qmp_must blockdev-close-tray '{"id": "cdrom"}' > /dev/null
check_host "QEMU shows the tray shut again" tray_is shut
check "the drive is empty after the eject: a listing fails and mounts nothing" '
    ! held "ls -r /mnt/cdrom" > /dev/null && ! grep -q " /mnt/cdrom " /proc/self/mounts'

vm_qmp_must blockdev-change-medium "{\"id\": \"cdrom\", \"filename\": \"$VM_IMAGES/disc-movies.iso\",
    \"format\": \"raw\", \"read-only-mode\": \"read-only\"}" > /dev/null
check "another disc lists its own files" 'wait_for lists /mnt/cdrom /mnt/cdrom/Movies/Trailer.mpg'

# A disc swapped with the tray closed: QEMU opens the tray, changes the disc and closes it
# again within one poll of the disc monitor, which sees a disc each time; the drive's
# medium-change flag tells it, as the tray's opening and closing, once. The kernel polls the
# drive's media events as udev sets it up (block.events_dfl_poll_msecs 2000), so its poll
# may see the change first.
check "the kernel polls media events every 2 s, as udev sets it" '
    cat /sys/module/block/parameters/events_dfl_poll_msecs > /tmp/vm-events-poll &&
    echo 2000 > /sys/module/block/parameters/events_dfl_poll_msecs && : > /tmp/vm-events'
vm_qmp_must blockdev-change-medium "{\"id\": \"cdrom\", \"filename\": \"$VM_IMAGES/disc-photos.iso\",
    \"format\": \"raw\", \"read-only-mode\": \"read-only\"}" > /dev/null
check_host "QEMU shows the tray shut after the swap" tray_is shut
check "a disc swapped with the tray closed is told as the tray's opening and closing, once" '
    event "disc: loading (the tray closed)" && monitor_cycles 12 > /dev/null || exit 1
    cat /tmp/vm-events
    events_in_order CUIDataInfo_DiscIsRemoved "disc: removed (the tray opened)" \
        CUIDateInfo_LoadingDisc "disc: loading (the tray closed)" &&
        [ "$(grep -cx "disc: removed (the tray opened)" /tmp/vm-events)" -eq 1 ] &&
        [ "$(grep -cx "disc: loading (the tray closed)" /tmp/vm-events)" -eq 1 ]'
check "the swapped disc lists its own files" '
    listing=$(held "ls -r /mnt/cdrom") || exit 1
    echo "$listing"
    grep -Eq " /mnt/cdrom/Photos/Lake.jpg$" <<< "$listing" && ! grep -q "Trailer.mpg" <<< "$listing"'
# The disc mounted while it is swapped: released before the new one is told.
check "a disc left mounted by a host is in the object's mount table" '
    stop_object && mount -t iso9660 -o ro /dev/cdrom /mnt/cdrom && start_object'
vm_qmp_must blockdev-change-medium "{\"id\": \"cdrom\", \"filename\": \"$VM_IMAGES/disc-movies.iso\",
    \"format\": \"raw\", \"read-only-mode\": \"read-only\"}" > /dev/null
check "a mounted disc swapped with the tray closed is unmounted before the new one is told" '
    event "disc: loading (the tray closed)" || exit 1
    cat /tmp/vm-events
    events_in_order "disc: removed (the tray opened)" "disc: loading (the tray closed)" &&
        ! grep -q " /mnt/cdrom " /proc/self/mounts && wait_for lists /mnt/cdrom /mnt/cdrom/Movies/Trailer.mpg'
# Whether the kernel's poll takes the flag from the ioctl: with no monitor holding the
# drive, a reader that holds it open waits for the kernel's own uevent of the change, then
# asks the flag.
check "the object is stopped for the kernel's poll" stop_object
check "a reader holds the drive open and listens to the kernel" '
    rm -f /tmp/vm-flag-ready && media_flag_reader /dev/cdrom /tmp/vm-flag-ready /tmp/vm-flag &&
        wait_for test -s /tmp/vm-flag-ready'
vm_qmp_must blockdev-change-medium "{\"id\": \"cdrom\", \"filename\": \"$VM_IMAGES/disc-photos.iso\",
    \"format\": \"raw\", \"read-only-mode\": \"read-only\"}" > /dev/null
check "the kernel's media-event poll leaves the ioctl's medium-change flag set" '
    wait_for grep -qE "^(flag|no uevent)" /tmp/vm-flag; cat /tmp/vm-flag; grep -qx "flag 1" /tmp/vm-flag'
check "the kernel polls media events as before" '
    cat /tmp/vm-events-poll > /sys/module/block/parameters/events_dfl_poll_msecs && start_object'

# A disc without ISO 9660, as Blu-ray, many DVDs and the discs Windows burns "like a USB
# flash drive" are: UDF only.
vm_qmp_must blockdev-change-medium "{\"id\": \"cdrom\", \"filename\": \"$VM_IMAGES/disc-udf.iso\",
    \"format\": \"raw\", \"read-only-mode\": \"read-only\"}" > /dev/null
check "a UDF disc lists its files in the host, which gives it back" '
    wait_for lists /mnt/cdrom /mnt/cdrom/Videos/Holiday.m2ts && ! grep -q " /mnt/cdrom " /proc/self/mounts'
check "listing the UDF disc prints none of mount's lines of the ISO 9660 attempt" '
    listing=$(held "ls -r /mnt/cdrom") || exit 1
    grep -q " /mnt/cdrom/Videos/Holiday.m2ts$" <<< "$listing" && ! tool_lines - <<< "$listing"'

# A data disc that holds neither file system: both mounts fail, and what mount said reaches
# the host once (the two say the same).
blank_disc=$(mktemp "${TMPDIR:-/tmp}/storvane-vm-blank-disc.XXXXXX")
head -c 4194304 /dev/zero > "$blank_disc"
vm_qmp_must blockdev-change-medium "{\"id\": \"cdrom\", \"filename\": \"$blank_disc\",
    \"format\": \"raw\", \"read-only-mode\": \"read-only\"}" > /dev/null
check "a data disc with neither ISO 9660 nor UDF is not mounted, and mount says why once" '
    for ((tries = 0; tries < 300; tries++)); do
        listing=$(held "ls -r /mnt/cdrom")
        tool_lines - <<< "$listing" > /dev/null && break
        nap 0.2
    done
    tool_lines - <<< "$listing" && [ "$(tool_lines - <<< "$listing" | wc -l)" -eq 1 ] &&
        ! grep -q " /mnt/cdrom " /proc/self/mounts'
rm -f "$blank_disc"

check "the object ends" stop_object

nothing_left_check "after the disc"
