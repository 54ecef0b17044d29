#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A PC of today whose one disk is sda, on SATA. The host's setting LinZentrova_SKIPSDA
# leaves the disks named sda out (1, the default) or shows them (0).
set -uo pipefail
source "$(dirname "$0")/checks.sh"

export STORVANE_HOST_SETTINGS=/tmp/e2e-host.conf
: > "$STORVANE_HOST_SETTINGS"
check "by default the disk named sda is left out" grep -qx "no partition is mapped" <<< "$(ctl drives 2> /dev/null)"

echo "LinZentrova_SKIPSDA = 0" > "$STORVANE_HOST_SETTINGS"
drives=$(ctl drives 2> /dev/null)
check "with 0, the FAT partition before the Windows partition keeps its device name" \
    grep -Eq '^/mnt/sda1 +/dev/sda1 +fuse.vfat +read-only' <<< "$drives"
check "with 0, the NTFS partition holding WINDOWS is C:" grep -Eq '^/mnt/sda2 +C: +fuseblk +read-only' <<< "$drives"
check "with 0, the partition after it is D:" grep -Eq '^/mnt/sda5 +D: +fuse.vfat +read-only' <<< "$drives"
check "with 0, the Linux partition is listed, not mounted" grep -Eq '^- +- +- +not mounted' <<< "$drives"
# (The whole run first: its object unmounts before the next check looks.)
readme=$(ctl cat 'C:\Documents\readme.txt' 2> /dev/null)
check "a file is read through C:" grep -qx "Hello from the Windows partition." <<< "$readme"
check "nothing is left after a run" nothing_left

start_object
check "the disk named sda stays mounted read-only" mounted_read_only /mnt/sda2
bash "$E2E_ROOT/testbed/usb.sh" plug > /dev/null 2>&1
check "a stick beside it is mounted as sdb" wait_for grep -q "usb: sdb mounted on /mnt/usbb" /tmp/e2e-events
bash "$E2E_ROOT/testbed/usb.sh" pull > /dev/null 2>&1
check "the pulled stick is unmounted" wait_for grep -q "usb: sdb unmounted from /mnt/usbb" /tmp/e2e-events
stop_object
check "destruction unmounts the sda partitions" nothing_left

echo "LinZentrova_SKIPSDA = 5" > "$STORVANE_HOST_SETTINGS"
output=$(ctl drives 2>&1)
check "any other value is the default, with one message" \
    bash -c '[ "$(grep -c "LinZentrova_SKIPSDA is 5" <<< "$0")" -eq 1 ] && grep -qx "no partition is mapped" <<< "$0"' \
    "$output"
