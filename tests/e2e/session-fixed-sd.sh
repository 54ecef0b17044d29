#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A PC with two fixed disks: the second, sdb, hangs on SATA beside the first. It is a
# fixed disk like the first (read-only, with a drive letter) and never a USB stick; a
# stick plugged in beside it, as sdc, is one.
set -uo pipefail
source "$(dirname "$0")/checks.sh"

drives=$(ctl drives 2> /dev/null)
check "the second disk's FAT partition is a fixed drive" grep -Eq '^/mnt/sdb1 +E: +fuse.vfat +read-only' <<< "$drives"

start_object
check "the second disk stays mounted read-only" mounted_read_only /mnt/sdb1
bash "$E2E_ROOT/testbed/usb.sh" plug c > /dev/null 2>&1
check "a stick beside it is mounted and reported" wait_for grep -q "usb: sdc mounted on /mnt/usbc" /tmp/e2e-events
check "the stick's files are readable" grep -qx "Notes on the stick." /mnt/usbc/Notes.txt
bash "$E2E_ROOT/testbed/usb.sh" pull c > /dev/null 2>&1
check "the pulled stick is unmounted and reported" wait_for grep -q "usb: sdc unmounted from /mnt/usbc" /tmp/e2e-events
check "the fixed disk is never taken for a stick" bash -c '! grep -q "usb: sdb" /tmp/e2e-events && ! test -e /mnt/usbb'
check "the stick's arrival and departure are the only changes" \
    bash -c '[ "$(grep -c "usb: the disks changed" /tmp/e2e-events)" -eq 2 ]'
stop_object
check "nothing is left" nothing_left
