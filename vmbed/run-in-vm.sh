#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a command on the virtual media PC and powers it off: boots it, runs the command
# in the guest (as root, in this working directory) and exits with its status. Without a
# command it only boots, reports the boot time and powers off.
#   --images DIR        images from make-images.sh (default: $STORVANE_VM_IMAGES, else
#                       they are made afresh in the run's own directory)
#   --disks "BUS:IMAGE ..."  the disk layout (default "ide:system.img virtio:disk.img")
# Usage: vmbed/run-in-vm.sh [--images DIR] [--disks LAYOUT] [--] [COMMAND...]
set -euo pipefail
source "$(dirname "$0")/common.sh"

images=${STORVANE_VM_IMAGES:-}
disks=()
while [ $# -gt 0 ]; do
    case $1 in
        --images) images=$2 && shift 2 ;;
        --disks) read -ra disks <<< "$2" && shift 2 ;;
        --) shift && break ;;
        -*) vm_die "unknown option $1" ;;
        *) break ;;
    esac
done

reason=$(vm_unavailable_reason)
if [ -n "$reason" ]; then
    vm_log "cannot run here: $reason"
    exit "$VM_UNAVAILABLE"
fi
trap vm_cleanup EXIT
if [ -z "$images" ]; then
    made=$(mktemp -d "${TMPDIR:-/tmp}/storvane-vmimages.XXXXXX")
    VM_REMOVE+=("$made")
    bash "$VM_HOME/make-images.sh" "$made"
    images=$made
fi

# The command runs in this working directory, wherever it is.
VM_KEEP=("$PWD")
vm_start "$images" "${disks[@]}"
vm_log "the guest answered after $VM_BOOT_TIME s (its kernel had run $VM_GUEST_UPTIME s)"
status=0
if [ $# -gt 0 ]; then
    vm_run "$(printf '%q ' "$@")" || status=$?
fi
vm_stop
exit "$status"
