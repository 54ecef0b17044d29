#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# End-to-end sessions on the virtual media PC (vmbed/): the real library (the 32-bit one by
# default, or the amd64 build given) and the reference host's storvanectl, run natively by
# Debian's own kernel under QEMU, with a real ATA system disk, a virtio media disk, an IDE
# CD-ROM drive and USB sticks plugged in through QEMU's monitor. The sessions run in turn, each check a PASS or FAIL line, and
# each session ends by checking that nothing is left in the guest. Sessions on the same
# disks share one boot; the machine is started again where the disks change.
# Where QEMU or its 9p sharing cannot run, says so in one line and skips.
# Usage: run-vm-sessions.sh [BUILD_DIR]   (default build/i386; build/amd64 for the 64-bit one)
#   STORVANE_VM_IMAGES=DIR uses images made by vmbed/make-images.sh instead of making them;
#   STORVANE_VM_SESSIONS="disc usb" runs only those sessions (default: drives disc usb
#   usb-today removable-safety card-reader usb-volumes soak quiet fixed-sd sda no-partition
#   windows11 nvme-sda windows10 fixed-safety usb-optical sd-slot; the soak alone, with a
#   seed or a length of its own: soak.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/i386}" && pwd)
source "$root/vmbed/common.sh"
source "$here/checks.sh"
export STORVANECTL=$build/refhost/storvanectl
export STORVANE_LIBRARY=$build/storvane/libstorvane.so
export STORVANE_UNIT_TESTS=$build/tests/storvane_unit_tests
VM_KEEP=("$build")

reason=$(vm_unavailable_reason)
if [ -n "$reason" ]; then
    echo "vm: skipped: $reason"
    echo "0 passed, 0 failed, 1 skipped"
    exit 0
fi

images=${STORVANE_VM_IMAGES:-}
trap vm_cleanup EXIT
if [ -z "$images" ]; then
    made=$(mktemp -d "${TMPDIR:-/tmp}/storvane-vmimages.XXXXXX")
    VM_REMOVE+=("$made")
    started=$SECONDS
    bash "$root/vmbed/make-images.sh" "$made" > "$made/make-images.log" 2>&1 || {
        cat "$made/make-images.log" >&2
        exit 1
    }
    echo "vm: images made in $((SECONDS - started)) s"
    images=$made
fi
VM_IMAGES=$(cd "$images" && pwd)

cd "$root"

# The disks of the machine that a session runs on (BUS:IMAGE, as for vm_start).
disks_of() {
    case $1 in
        fixed-sd) echo "ide:system.img ide:second.img virtio:disk.img" ;; # sda and sdb in either order, vda
        sda) echo "ide:disk.img" ;;                                        # the media disk is sda
        no-partition) echo "ide:linux.img" ;;                              # sda holds Linux only
        windows11 | nvme-sda) echo "nvme:win11.img" ;;                     # one NVMe disk, GPT
        windows10) echo "virtio:win10.img" ;;                              # Windows 10 on MBR
        fixed-safety) echo "ide:system.img virtio:disk-hibernated.img sd:sd-card.img" ;; # Windows hibernated, an SD card
        usb-optical) echo "${VM_STANDARD_DISKS[*]} none:cdrom" ;;                # no IDE CD-ROM drive: a USB one
        sd-slot) echo "${VM_STANDARD_DISKS[*]} sd:card-fat32.img" ;;             # a FAT32 card in the PC's SD slot
        *) echo "${VM_STANDARD_DISKS[*]}" ;;
    esac
}

logs=$(mktemp -d "${TMPDIR:-/tmp}/storvane-vmlog.XXXXXX")
VM_REMOVE+=("$logs")
log=$logs/sessions.log

# A guest that cannot read the repository stops at once, and the host's message gives the
# reason the guest printed.
says_why_it_stopped() {
    local partial output status=0
    partial=$(mktemp -d "${TMPDIR:-/tmp}/storvane-vm partial.XXXXXX")
    mkdir -p "$partial/vmbed/guest"
    cp "$root/vmbed/guest/agent.sh" "$partial/vmbed/guest/"
    output=$(VM_REMOVE=() VM_REPOSITORY=$partial && vm_start "$VM_IMAGES" 2>&1) || status=$?
    rm -rf "$partial"
    [ "$status" -eq 1 ] &&
        [ "$output" = "vm: QEMU ended before the guest was up: agent: cannot read $partial/testbed/common.sh" ] || {
        echo "status $status: $output"
        return 1
    }
}
check_host "a guest that cannot read the repository says why it stopped" says_why_it_stopped | tee -a "$log"

machine=
for session in ${STORVANE_VM_SESSIONS:-drives disc usb usb-today removable-safety card-reader usb-volumes soak quiet fixed-sd sda no-partition windows11 nvme-sda windows10 fixed-safety usb-optical sd-slot}; do
    disks=$(disks_of "$session")
    if [ "$disks" != "$machine" ]; then
        if [ -n "$machine" ]; then
            vm_stop
            rm -rf "$VM_RUN"
        fi
        # shellcheck disable=SC2086 # one word a disk
        vm_start "$VM_IMAGES" $disks
        echo "vm: the guest with the disks $disks answered after $VM_BOOT_TIME s"
        machine=$disks
    fi
    started=$(date +%s%N)
    # The session's lines reach the log through tee, which has written the last of them
    # once it has ended: it is waited for by its own id, whatever the session started.
    exec {to_log}> >(tee -a "$log")
    logger=$!
    source "$here/session-$session.sh" >&"$to_log"
    exec {to_log}>&-
    wait "$logger" 2> /dev/null || true
    echo "vm: session $session took $(awk -v ns=$(($(date +%s%N) - started)) 'BEGIN { printf "%.1f", ns / 1e9 }') s"
done
passed=$(grep -c '^PASS ' "$log" || true)
failed=$(grep -c '^FAIL ' "$log" || true)
vm_stop
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
