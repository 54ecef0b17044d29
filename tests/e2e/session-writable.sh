#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# "zentrova" names the NTFS partition: it alone is mounted writable.
set -uo pipefail
source "$(dirname "$0")/checks.sh"

start_object
check "the partition named by zentrova takes a write" bash -c 'touch /mnt/hda2/written && test -e /mnt/hda2/written'
check "the other partitions stay read-only" mounted_read_only /mnt/hda1
stop_object
check "nothing is left" nothing_left
