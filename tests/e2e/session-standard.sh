#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The standard media PC, fresh: the drive table (also with German set as the language),
# listings, files, virtual folders, read-only mounts, a USB stick plugged in and pulled out,
# a second storvanectl while a host holds the drives, and nothing left afterwards.
set -uo pipefail
source "$(dirname "$0")/checks.sh"

dump_directory=/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix
check "the system is fresh: no dump directory yet" bash -c "! test -e /root/.qellotek"
drives=$(ctl drives 2> /dev/null)
check "storvanectl provides the library's dump directory" test -d "$dump_directory"
check "the FAT partition before the Windows partition keeps its device name" \
    grep -Eq '^/mnt/hda1 +/dev/hda1 +fuse.vfat +read-only' <<< "$drives"
check "the NTFS partition holding WINDOWS is C:" grep -Eq '^/mnt/hda2 +C: +fuseblk +read-only' <<< "$drives"
check "the partition after it is D:" grep -Eq '^/mnt/hda5 +D: +fuse.vfat +read-only' <<< "$drives"
check "the Linux partition is listed, not mounted" grep -Eq '^- +- +- +not mounted' <<< "$drives"
check "nothing is left after a run" nothing_left

# A media PC set to German, with util-linux's German messages: fdisk's headings are
# translated, and the library still finds the partitions.
german=(env LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LANGUAGE=de)
check "fdisk speaks German here" bash -c "${german[*]} fdisk -l | grep -q '^Gerät .* Anfang .* Ende'"
drives=$("${german[@]}" "$STORVANECTL" --library "$STORVANE_LIBRARY" drives 2> /dev/null)
check "in German, the partitions are found" grep -Eq '^/mnt/hda2 +C: +fuseblk +read-only' <<< "$drives"
check "in German, nothing is left after a run" nothing_left

listing=$(ctl ls 'C:\' 2> /dev/null)
check "listing C:\\ shows its folders" grep -Eq '^folder .* /mnt/hda2/WINDOWS$' <<< "$listing"
check "listing C:\\ shows Documents" grep -Eq '^folder .* /mnt/hda2/Documents$' <<< "$listing"
check "a FAT16 file's date in a listing is the one its file system holds" \
    listed_as_held 'D:\Videos' /dev/hda5 /Videos/Clip.avi "2024-01-31 20:18"
check "a FAT32 file's date in a listing is the one its file system holds" \
    listed_as_held /mnt/hda1/Music /dev/hda1 /Music/Track01.mp3 "2023-12-31 23:58"
check "a file is read through a drive path" \
    grep -qx "Hello from the Windows partition." <<< "$(ctl cat 'C:\Documents\readme.txt' 2> /dev/null)"
missing_file_is_named() {
    ! ctl cat 'C:\nothing.txt' > /dev/null 2> /tmp/e2e-error &&
        grep -q 'cannot open C:\\nothing.txt: No such file or directory' /tmp/e2e-error
}
check "a missing file is an error that names it and the reason" missing_file_is_named

cat > /tmp/e2e-folders.xml << 'XML'
<virtualFolders>
  <folderSet name="tv" rootPath="/mnt" mode="4">
    <folder name="Docs" location="" realName="Documents" realLocation="C:\"/>
  </folderSet>
</virtualFolders>
XML
check "a virtual folder lists the directory it stands for" \
    grep -Eq ' /mnt/hda2/Documents/readme.txt$' <<< "$(ctl --folders /tmp/e2e-folders.xml tv ls /Docs 2> /dev/null)"

start_object
check "a fixed partition is mounted read-only" mounted_read_only /mnt/hda1
check "a read-only mount refuses a write" bash -c '! touch /mnt/hda1/written 2> /dev/null'

# A second storvanectl while the host holds the drives: it names the host, shows what is
# mounted, exits 1 and changes no mount.
mounts_before=$(grep ' /mnt/' /proc/self/mounts)
second_status=0
ctl drives > /tmp/e2e-second.out 2> /tmp/e2e-second.err || second_status=$?
check "a second storvanectl exits 1" test "$second_status" -eq 1
names_the_host() {
    local pid
    pid=$(sed -n 's/^storvanectl: process \([0-9]*\) holds the drives.*/\1/p' /tmp/e2e-second.err)
    [ -n "$pid" ] && tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q 'storvanectl.* watch'
}
check "it names the process that holds the drives" names_the_host
check "it shows the host's mounts" grep -Eq '^/mnt/hda2 +/dev/hda2 +fuseblk +read-only' /tmp/e2e-second.out
check "it runs no tool: no tool's message" bash -c '! grep -v "^storvanectl: \|^Run the command with --force" /tmp/e2e-second.err | grep -q .'
check "with --force it lists the host's partition" grep -q ' /mnt/hda2/Documents$' <<< "$(ctl --force ls /mnt/hda2 2> /dev/null)"
check "the host runs a command given to it: a drive path lists through its mappings" \
    grep -Eq '^folder .* /mnt/hda2/WINDOWS$' <<< "$(held 'ls C:\' 2> /dev/null)"
failure_told_by_host() {
    local output
    output=$(held 'cat C:\nothing.txt') && return 1
    grep -q 'cannot open C:\\nothing.txt: No such file or directory' <<< "$output"
}
check "a command that fails in the host gives its status and its message" failure_told_by_host
check "the host's mounts are intact" test "$mounts_before" = "$(grep ' /mnt/' /proc/self/mounts)"
check "the host still reads its drive" grep -qx "Hello from the Windows partition." /mnt/hda2/Documents/readme.txt

bash "$E2E_ROOT/testbed/usb.sh" plug > /dev/null 2>&1
check "a plugged stick is mounted and reported" wait_for grep -q "usb: sdb mounted on /mnt/usbb" /tmp/e2e-events
check "the stick's files are readable" grep -qx "Notes on the stick." /mnt/usbb/Notes.txt
bash "$E2E_ROOT/testbed/usb.sh" pull > /dev/null 2>&1
check "a pulled stick is unmounted and reported" wait_for grep -q "usb: sdb unmounted from /mnt/usbb" /tmp/e2e-events
check "its mount point is gone" bash -c '! test -e /mnt/usbb'
stop_object
check "destruction unmounts everything and removes every directory it made" nothing_left

# A stick plugged before the object is made is the USB monitor's, as if plugged then: no
# fixed mount of its partition, no letter, nothing left after the pull.
bash "$E2E_ROOT/testbed/usb.sh" plug --partitioned > /dev/null 2>&1
drives=$(ctl drives 2> /dev/null)
check "a stick present at the start is no fixed drive" bash -c '! grep -q "sdb" <<< "$1"' _ "$drives"
check "the fixed drives are as before beside it" grep -Eq '^/mnt/hda5 +D: +fuse.vfat +read-only' <<< "$drives"
check "an object without monitors leaves nothing of the stick" nothing_left
start_object
check "the USB monitor mounts the stick present at its start" \
    wait_for grep -q "usb: sdb mounted on /mnt/usbb" /tmp/e2e-events
check "its mount is nosuid,nodev" \
    awk '$2 == "/mnt/usbb" && ("," $4 ",") ~ /,nosuid,/ && ("," $4 ",") ~ /,nodev,/ { found = 1 } END { exit !found }' /proc/self/mounts
bash "$E2E_ROOT/testbed/usb.sh" pull > /dev/null 2>&1
check "the stick present at the start is released when pulled" \
    wait_for grep -q "usb: sdb unmounted from /mnt/usbb" /tmp/e2e-events
stop_object
check "nothing of it is left" nothing_left
