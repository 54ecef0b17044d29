#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A FAT partition that does not mount gets no letter and leaves no directory.
set -uo pipefail
source "$(dirname "$0")/checks.sh"

drives=$(ctl drives 2> /dev/null)
check "the damaged partition gets no record" bash -c "! grep -q '^/mnt/hda5 ' <<< \"\$0\"" "$drives"
check "the next partition takes its letter" grep -Eq '^/mnt/hda6 +D: ' <<< "$drives"
start_object
check "the damaged partition leaves no directory" bash -c '! test -e /mnt/hda5'
check "the next one is mounted" mounted_read_only /mnt/hda6
stop_object
check "nothing is left" nothing_left
