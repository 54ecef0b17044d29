#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The sticks and external disks of today on a machine whose kernel has neither exfat nor
# ntfs3: a big exFAT stick, an external NTFS disk, an external disk on GPT whose first
# partition is reserved, and a stick whose partition holds no file system. First through
# the ufsd stand-in, as the appliance mounts them, then as a stock system without it,
# where the library takes ntfs-3g and exfat-fuse. Their files are root's either way, and
# on a kernel with nosymfollow no link they carry is followed.
set -uo pipefail
source "$(dirname "$0")/checks.sh"

# Whether the running kernel has the per-mount flag nosymfollow (5.10 and later).
kernel_has_nosymfollow() {
    local major minor
    IFS=. read -r major minor _ < /proc/sys/kernel/osrelease
    minor=${minor%%[!0-9]*}
    [ "$major" -gt 5 ] || { [ "$major" -eq 5 ] && [ "${minor:-0}" -ge 10 ]; }
}
# The flags of every USB mount: read-write, without set-user-ID programs and device nodes,
# and where the kernel can, following no link.
flags="rw nosuid nodev"
if kernel_has_nosymfollow; then flags+=" nosymfollow"; fi

# mounted_from DIR DEVICE TYPE: DIR is mounted from DEVICE with TYPE and every flag of $flags.
mounted_from() {
    awk -v dir="$1" -v device="$2" -v type="$3" -v flags="$flags" '
        $1 == device && $2 == dir && $3 == type { options = "," $4 "," }
        END {
            n = split(flags, wanted, " ")
            for (i = 1; i <= n; i++) if (index(options, "," wanted[i] ",") == 0) exit 1
            exit options == ""
        }' /proc/self/mounts
}

# as_nobody COMMAND...: runs COMMAND as uid and gid 65534, without supplementary groups.
as_nobody() { setpriv --reuid 65534 --regid 65534 --clear-groups "$@"; }

# roots_files FILE: as uid 65534 sees them, the stick's root, the directory of FILE and
# FILE are root's and 0755, and uid 65534 can create a file in neither directory.
roots_files() {
    local seen
    seen=$(as_nobody stat -c '%u:%g %a' /mnt/usbb "/mnt/usbb/${1%/*}" "/mnt/usbb/$1" | tr '\n' ' ')
    [ "$seen" = "0:0 755 0:0 755 0:0 755 " ] || {
        echo "uid 65534 sees $seen"
        return 1
    }
    ! as_nobody touch /mnt/usbb/intruder && ! as_nobody touch "/mnt/usbb/${1%/*}/intruder" &&
        ! test -e /mnt/usbb/intruder && ! test -e "/mnt/usbb/${1%/*}/intruder"
}

# not_followed LINK TARGET: the stick's symbolic link LINK (to TARGET) reads as a link, and
# opening a path through it fails, for the host and for root: "Too many levels of
# symbolic links".
not_followed() {
    [ "$(readlink "/mnt/usbb/$1")" = "$2" ] && ! held "cat /mnt/usbb/$1" &&
        ! cat "/mnt/usbb/$1" 2> /tmp/e2e-link.err && grep -q "Too many levels of symbolic links" /tmp/e2e-link.err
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
        check "$route: its $device is mounted as $type, ${flags// /,}" mounted_from /mnt/usbb "$device" "$type"
        check "$route: the host reads $file" reads "$file" "$text"
        if [ "$type" = fuseblk ]; then
            check "$route: its files are root's and 0755, and uid 65534 writes none" roots_files "$file"
        fi
        if [ "$option" = --external ] && kernel_has_nosymfollow; then
            check "$route: its link Films/Latest.mkv is not followed" not_followed Films/Latest.mkv Holiday.mkv
        fi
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
