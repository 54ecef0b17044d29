#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A PC of today whose one disk, sda on SATA, holds a Linux partition and nothing else: no
# partition is mapped. The host's operations take the answer of the last discovery until
# a disk comes or goes or its bound passes, so a USB stick's folder of 1 000 files lists
# with the partitioning tool run at most once. A wrapper first in PATH counts the tool's
# runs and hands each to the testbed's fdisk.
set -uo pipefail
source "$(dirname "$0")/checks.sh"

counted=/tmp/e2e-counted-tools
mkdir -p "$counted"
: > "$counted/runs"
printf '#!/bin/sh\necho "fdisk $*" >> %s/runs\nexec %s "$@"\n' "$counted" "$(command -v fdisk)" > "$counted/fdisk"
chmod +x "$counted/fdisk"
export PATH=$counted:$PATH
tool_runs() { wc -l < "$counted/runs"; }
reset_runs() { : > "$counted/runs"; }

check "no partition is mapped" grep -qx "no partition is mapped" <<< "$(ctl drives 2> /dev/null)"
check "a run of storvanectl drives runs the tool once" test "$(tool_runs)" -eq 1

start_object
bash "$E2E_ROOT/testbed/usb.sh" plug --many > /dev/null 2>&1
check "the stick of 1 000 tracks is mounted as sdb" wait_for grep -q "usb: sdb mounted on /mnt/usbb" /tmp/e2e-events
reset_runs
held "ls -r /mnt/usbb/Music" > /tmp/e2e-listing
check "the host lists the stick's 1 000 tracks" \
    test "$(grep -c ' /mnt/usbb/Music/Album [0-9]/Track [0-9][0-9]\.mp3$' /tmp/e2e-listing)" -eq 1000
check "the listing runs the tool at most once" test "$(tool_runs)" -le 1
reset_runs
held 'ls "/mnt/usbb/Music/Album 3"' > /tmp/e2e-album
check "the host lists one album" test "$(grep -c '/Track [0-9][0-9]\.mp3$' /tmp/e2e-album)" -eq 100
held 'cat "/mnt/usbb/Music/Album 7/Track 42.mp3"' > /tmp/e2e-track
check "a track of the stick is read" grep -qx "ID3 album 7 track 42" /tmp/e2e-track
check "the album listing and the read run the tool at most once" test "$(tool_runs)" -le 1
bash "$E2E_ROOT/testbed/usb.sh" pull > /dev/null 2>&1
check "the pulled stick is unmounted" wait_for grep -q "usb: sdb unmounted from /mnt/usbb" /tmp/e2e-events
stop_object
check "nothing is left" nothing_left
