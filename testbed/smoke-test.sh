#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Smoke test of the testbed: inside it, mounts the partitions and a USB stick by hand
# with exactly the commands the library runs, checks their content and that read-only
# mounts refuse writes, that a damaged FAT does not mount, and that nothing of the
# testbed is left on the machine afterwards, also when the command inside fails or the
# testbed is interrupted. Closes with "N passed, N failed". Skips (exit 0) where the
# testbed cannot run, for example without root.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# check NAME SHELL-TEXT: one check, run by eval; its output is shown when it fails.
check() {
    local name=$1 check_output
    if check_output=$(eval "$2" 2>&1); then
        echo "ok - $name"
    else
        echo "not ok - $name"
        [ -z "$check_output" ] || printf '%s\n' "$check_output" | sed 's/^/    /'
    fi
}

# The checks inside the testbed, with the standard disk.
inside_standard() {
    local dump
    dump=$(fdisk -l)
    check "fdisk -l lists the testbed's disk in today's layout" \
        'grep -q "^Device .*Start .*Sectors .*Id Type\$" <<< "$dump" && grep -q "^/dev/hda2 .* 7 HPFS/NTFS/exFAT\$" <<< "$dump"'
    mkdir /mnt/hda1 /mnt/hda2 /mnt/hda5 /mnt/usbb
    check "a FAT partition mounts without a type: mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1" \
        'mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1'
    check "the NTFS partition mounts through ufsd: mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2" \
        'mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2'
    check "the logical FAT partition mounts: mount -o utf8 -o nosuid,nodev -o ro /dev/hda5 /mnt/hda5" \
        'mount -o utf8 -o nosuid,nodev -o ro /dev/hda5 /mnt/hda5'
    check "the mounts are listed in /etc/mtab by device, read-only" \
        'for d in hda1 hda2 hda5; do grep -q "^/dev/$d /mnt/$d [^ ]* ro[, ]" /etc/mtab || { cat /etc/mtab; exit 1; }; done'
    check "the FAT partitions hold their files, and no Windows directory" \
        'grep -qx "ID3 sample track one" /mnt/hda1/Music/Track01.mp3 && test -f /mnt/hda1/Pictures/Holiday.jpg &&
         test -f /mnt/hda5/Videos/Clip.avi && ! test -e /mnt/hda1/WINDOWS && ! test -e /mnt/hda5/WINDOWS'
    check "the NTFS partition holds WINDOWS and Documents/readme.txt" \
        'test -d /mnt/hda2/WINDOWS && grep -qx "Hello from the Windows partition." /mnt/hda2/Documents/readme.txt'
    check "read-only mounts refuse a write" \
        '! touch /mnt/hda1/new 2> /dev/null && ! touch /mnt/hda2/new 2> /dev/null && ! mkdir /mnt/hda5/new 2> /dev/null'
    check "umount by the device unmounts FUSE mounts: umount /dev/hda1" \
        'umount /dev/hda1 && umount /dev/hda2 && umount /dev/hda5 && ! grep -q " /mnt/hda" /proc/self/mounts'
    check "without -o ro the NTFS partition is writable" \
        'mount -t ufsd -o utf8 -o nosuid,nodev /dev/hda2 /mnt/hda2 && echo written > /mnt/hda2/Documents/new.txt &&
         grep -qx written /mnt/hda2/Documents/new.txt && umount /dev/hda2'

    check "usb.sh plug makes /dev/sdb and /sys/block/sdb" \
        'testbed_usb plug && test -b /dev/sdb && test -e /sys/block/sdb && test -e /sys/block/sdb/size'
    check "the stick mounts: mount -o utf8  -t vfat /dev/sdb /mnt/usbb" \
        'mount -o utf8  -t vfat /dev/sdb /mnt/usbb'
    check "the stick holds its files and takes a new one" \
        'grep -qx "Notes on the stick." /mnt/usbb/Notes.txt && test -f /mnt/usbb/Photos/Beach.jpg &&
         echo new > /mnt/usbb/New.txt && grep -qx new /mnt/usbb/New.txt'
    check "usb.sh pull removes /sys/block/sdb and /dev/sdb" \
        'testbed_usb pull && ! test -e /sys/block/sdb && ! test -e /dev/sdb'
    check "the pulled stick's mount point unmounts" \
        'umount /mnt/usbb && ! grep -q " /mnt/usbb " /proc/self/mounts'
    check "a partitioned stick mounts its first partition, not the whole disk" \
        'testbed_usb plug --partitioned && test -b /dev/sdb1 &&
         ! mount -o utf8  -t vfat /dev/sdb /mnt/usbb 2> /dev/null &&
         mount -o utf8  -t vfat /dev/sdb1 /mnt/usbb && grep -q Report /mnt/usbb/Docs/Report.txt &&
         umount /mnt/usbb && testbed_usb pull'
    echo "inside: done"
}

# The checks inside the testbed, with the damaged disk.
inside_damaged() {
    mkdir /mnt/hda5 /mnt/hda6
    check "a damaged FAT partition does not mount" \
        '! mount -o utf8 -o nosuid,nodev -o ro /dev/hda5 /mnt/hda5 2> /dev/null && ! grep -q " /mnt/hda5 " /proc/self/mounts'
    check "the FAT partition after it mounts" \
        'mount -o utf8 -o nosuid,nodev -o ro /dev/hda6 /mnt/hda6 && test -f /mnt/hda6/Videos/Clip.avi'
    echo "inside: done"
}

testbed_usb() {
    bash "$TESTBED_HOME/usb.sh" "$@"
}

case ${1:-} in
    --inside-standard)
        inside_standard
        exit 0
        ;;
    --inside-damaged)
        inside_damaged
        exit 0
        ;;
esac

reason=$(tb_unavailable_reason)
if [ -n "$reason" ]; then
    echo "smoke: skipped: $reason"
    echo "0 passed, 0 failed, 1 skipped"
    exit 0
fi

started=$SECONDS
images=$(mktemp -d /tmp/storvane-smoke.XXXXXX)
trap 'rm -rf "$images"' EXIT
passed=0
failed=0

# Counts the "ok" and "not ok" lines of some output, and shows it.
tally() {
    local line
    while IFS= read -r line; do
        echo "$line"
        case $line in
            "ok - "*) passed=$((passed + 1)) ;;
            "not ok - "*) failed=$((failed + 1)) ;;
        esac
    done
}

testbed_loops() {
    losetup --list --noheadings --output NAME,BACK-FILE | grep -F /tmp/storvane-testbed. | sort || true
}
testbeds_before=$(ls -d /tmp/storvane-testbed.* 2> /dev/null || true)
loops_before=$(testbed_loops)
drivers_before=$(tb_fuse_drivers | sort)
mounts_before=$(sort /proc/self/mounts)

# What a testbed could leave behind on the machine; nothing, when all went well.
leftovers() {
    local loops drivers mounts dirs
    loops=$(comm -13 <(echo "$loops_before") <(testbed_loops))
    drivers=$(comm -13 <(echo "$drivers_before") <(tb_fuse_drivers | sort))
    mounts=$(comm -13 <(echo "$mounts_before") <(sort /proc/self/mounts))
    dirs=$(comm -13 <(echo "$testbeds_before") <(ls -d /tmp/storvane-testbed.* 2> /dev/null || true))
    [ -z "$loops" ] || echo "loop devices: $loops"
    [ -z "$drivers" ] || echo "FUSE driver processes: $drivers"
    [ -z "$mounts" ] || echo "mounts: $mounts"
    [ -z "$dirs" ] || echo "directories: $dirs"
    local pid
    for pid in $(tb_processes_with "$TESTBED_HOME/inside.sh"); do
        echo "testbed process: $pid"
    done
}
check_nothing_left() {
    check "$1" '[ -z "$(leftovers)" ] || { leftovers; exit 1; }'
}

echo "smoke: making the disk images"
tally < <(check "make-disk.sh makes the images" 'bash "$TESTBED_HOME/make-disk.sh" "$images"')
export STORVANE_TESTBED_IMAGES=$images
made=$SECONDS

echo "smoke: standard disk"
tally < <(
    output=$(bash "$TESTBED_HOME/run-in-testbed.sh" bash "$TESTBED_HOME/smoke-test.sh" --inside-standard 2>&1) && status=0 || status=$?
    printf '%s\n' "$output" | grep -E '^(not )?ok - |^    '
    check "the standard run completed" '[ "$status" -eq 0 ] && grep -q "^inside: done" <<< "$output" || { echo "$output"; exit 1; }'
    check_nothing_left "nothing is left after the standard run"
)

echo "smoke: damaged disk"
tally < <(
    output=$(bash "$TESTBED_HOME/run-in-testbed.sh" --disk damaged bash "$TESTBED_HOME/smoke-test.sh" --inside-damaged 2>&1) && status=0 || status=$?
    printf '%s\n' "$output" | grep -E '^(not )?ok - |^    '
    check "the damaged run completed" '[ "$status" -eq 0 ] && grep -q "^inside: done" <<< "$output" || { echo "$output"; exit 1; }'
    check_nothing_left "nothing is left after the damaged run"
)

echo "smoke: a command that fails with everything mounted"
tally < <(
    failing='mkdir /mnt/hda1 /mnt/hda2 /mnt/usbb && mount -o utf8 -o ro /dev/hda1 /mnt/hda1 &&
             mount -t ufsd -o utf8 -o ro /dev/hda2 /mnt/hda2 && bash "$1" plug &&
             mount -o utf8 -t vfat /dev/sdb /mnt/usbb && cd /mnt/hda1 && exit 3'
    status=0
    bash "$TESTBED_HOME/run-in-testbed.sh" bash -c "$failing" failing "$TESTBED_HOME/usb.sh" > /dev/null 2>&1 || status=$?
    check "the testbed ends with the command's status" '[ "$status" -eq 3 ] || { echo "status $status"; exit 1; }'
    check_nothing_left "nothing is left after a failing command"
)

# Starts a testbed whose command mounts the NTFS partition (a driver that must not end
# with its mount in place) and plugs a stick, then waits; `stop` ends it from outside.
interrupted() {
    local how=$1 stop=$2 expected=$3 ready=$images/ready-$1 testbed status=0 waiting
    waiting='mkdir /mnt/hda2 && mount -t ufsd -o utf8 -o ro /dev/hda2 /mnt/hda2 && bash "$1" plug &&
             touch "$2" && exec sleep 120'
    bash "$TESTBED_HOME/run-in-testbed.sh" bash -c "$waiting" waiting "$TESTBED_HOME/usb.sh" "$ready" > /dev/null 2>&1 &
    testbed=$!
    tb_wait_for 600 test -e "$ready" || true
    eval "$stop"
    wait "$testbed" || status=$?
    if [ "$expected" = failure ]; then
        check "a testbed $how ends with a failure status" '[ "$status" -ne 0 ]'
    else
        check "a testbed $how ends with status $expected" '[ "$status" -eq "$expected" ] || { echo "status $status"; exit 1; }'
    fi
    check_nothing_left "nothing is left after a testbed $how"
}

# The namespace's first process of a testbed: the child of its unshare.
first_process_of() {
    local stat rest ppid comm
    for stat in /proc/[0-9]*/stat; do
        rest=$(cat "$stat" 2> /dev/null) || continue
        comm=${rest#*(} comm=${comm%%)*}
        rest=${rest##*) }
        read -r _ ppid _ <<< "$rest"
        if [ "$ppid" = "$1" ] && [ "$comm" = unshare ]; then
            stat=${stat#/proc/}
            tb_first_child "${stat%/stat}"
            return 0
        fi
    done
}

echo "smoke: testbeds ended from outside with everything mounted"
tally < <(
    interrupted "interrupted with TERM" 'kill -TERM "$testbed"' 143
    # No unmounting at all: the kernel drops the namespace's mounts as its processes end,
    # and the NTFS driver is caught in its own exit until its connection is aborted.
    interrupted "whose first process is killed" 'kill -KILL "$(first_process_of "$testbed")"' failure
)

echo "smoke: images in $((made - started)) s, everything in $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
