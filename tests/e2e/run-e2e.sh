#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# End-to-end tests: the real 32-bit library and the reference host's storvanectl on the
# testbed's simulated media PC (real fdisk, mount and umount, real FAT and NTFS file
# systems on loop devices). Needs root; without it, or where the machine cannot run the
# testbed, says so and skips.
# Usage: run-e2e.sh [BUILD_DIR]   (default build/i386)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/i386}" && pwd)
export STORVANECTL=$build/refhost/storvanectl
export STORVANE_LIBRARY=$build/storvane/libstorvane.so
export E2E_ROOT=$root

images=$(mktemp -d /tmp/storvane-e2e.XXXXXX)
trap 'rm -rf "$images"' EXIT
if ! bash "$root/testbed/make-disk.sh" "$images" > "$images/make-disk.log" 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "e2e: skipped: the testbed needs root"
        echo "0 passed, 0 failed, 1 skipped"
        exit 0
    fi
    cat "$images/make-disk.log" >&2
    exit 1
fi
export STORVANE_TESTBED_IMAGES=$images

passed=0
failed=0
session() {
    local status=0
    "$@" > "$images/session.out" 2>&1 || status=$?
    if [ "$status" -eq 77 ]; then
        echo "e2e: skipped: this machine cannot run the testbed"
        echo "0 passed, 0 failed, 1 skipped"
        exit 0
    fi
    grep -E '^(PASS|FAIL) ' "$images/session.out" || true
    passed=$((passed + $(grep -c '^PASS ' "$images/session.out" || true)))
    failed=$((failed + $(grep -c '^FAIL ' "$images/session.out" || true)))
    if [ "$status" -ne 0 ]; then
        echo "FAIL the testbed session ended with status $status:"
        tail -20 "$images/session.out"
        failed=$((failed + 1))
    fi
}

cd "$root"
session testbed/run-in-testbed.sh bash "$here/session-standard.sh"
session env zentrova=/dev/hda2 testbed/run-in-testbed.sh bash "$here/session-writable.sh"
session testbed/run-in-testbed.sh --disk damaged bash "$here/session-damaged.sh"
session testbed/run-in-testbed.sh --second-disk sdb bash "$here/session-fixed-sd.sh"
session testbed/run-in-testbed.sh --disk-name sda bash "$here/session-sda.sh"
session testbed/run-in-testbed.sh --disk linux --disk-name sda bash "$here/session-no-partition.sh"
session testbed/run-in-testbed.sh bash "$here/session-usb-today.sh"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
