#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The sticks and external disks of today on a machine whose kernel has neither exfat nor
# ntfs3: a big exFAT stick, an external NTFS disk, an external disk on GPT whose first
# partition is reserved, and a stick whose partition holds no file system. First through
# the ufsd stand-in, as the appliance mounts them, then as a stock system without it,
# where the library takes ntfs-3g and exfat-fuse.
set -uo pipefail
source "$(dirname "$0")/checks.sh"

# mounted_from DIR DEVICE TYPE: DIR is mounted from DEVICE with TYPE, read-write, without
# set-user-ID programs and device nodes.
mounted_from() {
    awk -v dir="$1" -v device="$2" -v type="$3" '
        $1 == device && $2 == dir && $3 == type { options = "," $4 "," }
        END { exit !(options ~ /,rw,/ && options ~ /,nosuid,/ && options ~ /,nodev,/) }' /proc/self/mounts
}

# count_is N TEXT: the object printed the line TEXT N times.
count_is() { [ "$(grep -cxF -- "$2" /tmp/e2e-events)" -eq "$1" ]; }

# reads FILE TEXT: the object reads the file FILE of the stick, whose line is TEXT.
reads() { held "cat /mnt/usbb/$1" | grep -qxF -- "$2"; }

for route in ufsd stock; do
    if [ "$route" = stock ]; then
        rm /sbin/mount.ufsd
    fi
    start_object
    if [ "$route" = stock ]; then
        check "a stock system: one line names ntfs-3g and exfat-fuse" wait_for count_is 1 \
            "CStorvane: NTFS partitions are mounted with ntfs-3g, exFAT partitions with exfat-fuse"
    fi
    round=0
    while read -r option device type file text; do
        round=$((round + 1))
        bash "$E2E_ROOT/testbed/usb.sh" plug "$option" > /dev/null 2>&1
        check "$route: the $option disk is mounted and reported" \
            wait_for count_is "$round" "usb: sdb mounted on /mnt/usbb"
        check "$route: its $device is mounted read-write as $type, nosuid and nodev" mounted_from /mnt/usbb "$device" "$type"
        check "$route: the host reads $file" reads "$file" "$text"
        bash "$E2E_ROOT/testbed/usb.sh" pull > /dev/null 2>&1
        check "$route: the pulled $option disk is unmounted and reported" \
            wait_for count_is "$round" "usb: sdb unmounted from /mnt/usbb"
        check "$route: its mount point is gone" wait_for bash -c '! test -e /mnt/usbb'
    done << 'EOF_DISKS'
--exfat /dev/sdb1 fuseblk Music/Song.flac FLAC sample from the exFAT stick
--external /dev/sdb1 fuseblk Films/Holiday.mkv Matroska sample from the external disk
--gpt /dev/sdb2 fuse.vfat Photos/Garden.jpg JPEG sample from the GPT disk
EOF_DISKS

    # A stick whose one partition holds no file system: one line, no mount, no event of
    # its own; the object removes its mount point when it ends with the stick still in.
    bash "$E2E_ROOT/testbed/usb.sh" plug --blank > /dev/null 2>&1
    check "$route: a stick with no file system is told of in one line" wait_for count_is 1 \
        "CStorvane::mountUsbDevice() /dev/sdb: it holds no FAT, exFAT or NTFS file system; not mounted"
    check "$route: it is not mounted and not reported as mounted" bash -c \
        '! grep -q " /mnt/usbb " /proc/self/mounts && [ "$(grep -c "usb: sdb mounted" /tmp/e2e-events)" -eq 3 ]'
    stop_object
    bash "$E2E_ROOT/testbed/usb.sh" pull > /dev/null 2>&1
    check "$route: nothing is left" nothing_left
done
