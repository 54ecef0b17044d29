#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a command on the simulated media PC: a private mount and process namespace with
# the testbed's fixed disk as /dev/hda (or the name --disk-name gives), its partitions as
# /dev/hda1, /dev/hda2, ..., with --second-disk a second fixed disk on SATA,
# /mnt and /root on tmpfs, a /sys/block of its own, the mount helpers that stand in for
# the target's drivers, and an "fdisk" that lists the testbed's disk. Without a command,
# an interactive shell. Nothing the testbed makes (loop device, mount, process, file)
# outlives it, whatever the command does.
#
# Usage: testbed/run-in-testbed.sh [--disk standard|damaged|linux] [--disk-name hda|sda]
#                                  [--second-disk sdLETTER] [--] [COMMAND [ARG...]]
#   --disk linux        the fixed disk holds one Linux partition (ext4) and nothing else
#   --disk-name sda     the fixed disk is sda on SATA, as on a PC of today with one disk
#   --second-disk sdb   a second fixed disk on SATA (second.img: one FAT partition), as
#                       on a PC with two disks; USB sticks then take other letters
#
# Images: made afresh with make-disk.sh, or copied from $STORVANE_TESTBED_IMAGES when
# that names a directory that make-disk.sh filled (faster for many runs).
# Exit status: the command's; 77 when this machine cannot run the testbed (the reason on
# standard error); 1 when the testbed could not be set up, or left something behind.
set -euo pipefail
source "$(dirname "$0")/common.sh"

variant=standard
disk_name=hda
second_disk=
while [ $# -gt 0 ]; do
    case $1 in
        --disk-name)
            [ $# -ge 2 ] && [[ $2 =~ ^(hda|sda)$ ]] || tb_die "--disk-name needs hda or sda"
            disk_name=$2
            shift 2
            ;;
        --second-disk)
            [ $# -ge 2 ] && [[ $2 =~ ^sd[b-z]$ ]] || tb_die "--second-disk needs a name sdb to sdz"
            second_disk=$2
            shift 2
            ;;
        --disk)
            [ $# -ge 2 ] || tb_die "--disk needs standard, damaged or linux"
            variant=$2
            shift 2
            ;;
        --)
            shift
            break
            ;;
        -h | --help)
            sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
            exit 0
            ;;
        *) break ;;
    esac
done
case $variant in
    standard) disk_image=disk.img ;;
    damaged) disk_image=disk-damaged.img ;;
    linux) disk_image=disk-linux.img ;;
    *) tb_die "unknown disk '$variant' (standard, damaged or linux)" ;;
esac
[ $# -gt 0 ] || set -- bash -i

reason=$(tb_unavailable_reason)
if [ -n "$reason" ]; then
    tb_log "unavailable: $reason"
    exit "$TESTBED_UNAVAILABLE"
fi
missing_tools=$(tb_missing_tools)
[ -z "$missing_tools" ] || tb_die "missing tools: $missing_tools (run testbed/setup-packages.sh)"

# A testbed whose script was killed outright (SIGKILL) left its directory and loop
# devices behind: release them now, once its namespace has ended too.
for stale in /tmp/storvane-testbed.*; do
    [ -f "$stale/pid" ] || continue
    if ! kill -0 "$(cat "$stale/pid")" 2> /dev/null &&
        [ -z "$(tb_processes_with "$TESTBED_HOME/inside.sh $stale ")" ]; then
        tb_log "releasing what a killed testbed left: $stale"
        tb_detach_loops_of "$stale"/*.img
        rm -rf "$stale"
    fi
done

work=$(mktemp -d /tmp/storvane-testbed.XXXXXX)
echo $$ > "$work/pid"
namespace_pid=
status=0

# The loop devices backed by the testbed's images.
our_loops() {
    local image
    for image in "$work"/*.img; do
        tb_loops_of "$image"
    done
}

cleanup() {
    local rc=$? leftover
    trap - EXIT INT TERM HUP
    # Best effort from here on: every step runs, whatever the one before it did.
    set +e
    # (A signal that came just as unshare started leaves it in the job table only.)
    namespace_pid=${namespace_pid:-$(jobs -p | head -n 1)}
    # Killing unshare kills the namespace's first process (--kill-child), and with it
    # every process of the namespace; its mounts go with it. Its FUSE mounts are
    # released first (see inside.sh).
    if [ -n "$namespace_pid" ]; then
        local first
        first=$(tb_first_child "$namespace_pid")
        if [ -n "$first" ]; then
            timeout 10 nsenter --target "$first" --mount -- bash "$TESTBED_HOME/inside.sh" --release || true
        fi
        kill -KILL "$namespace_pid" 2> /dev/null || true
        wait "$namespace_pid" 2> /dev/null || true
    fi
    # Detaching a loop device still in use frees it once its last user is gone; a FUSE
    # driver caught in its own exit is set free (see tb_abort_fuse_on), so go on trying.
    tb_wait_for 50 eval 'tb_detach_loops_of "$work"/*.img; [ -z "$(our_loops)" ]' || true
    leftover=$(our_loops)
    if [ -n "$leftover" ]; then
        tb_log "loop devices still attached: ${leftover//$'\n'/ }"
        [ "$rc" -ne 0 ] || rc=1
    else
        rm -rf "$work"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The images in use: the fixed disk, the sticks that usb.sh plugs, the second disk.
sticks=(stick.img stick-part.img stick-many.img stick-exfat.img disk-external.img stick-gpt.img stick-blank.img)
if [ -n "${STORVANE_TESTBED_IMAGES:-}" ]; then
    for image in "$disk_image" "${sticks[@]}" ${second_disk:+second.img}; do
        [ -f "$STORVANE_TESTBED_IMAGES/$image" ] || tb_die "no $image in $STORVANE_TESTBED_IMAGES"
        cp --sparse=always "$STORVANE_TESTBED_IMAGES/$image" "$work/$image"
    done
else
    bash "$TESTBED_HOME/make-disk.sh" "$work/images"
    for image in "$disk_image" "${sticks[@]}" second.img; do
        mv "$work/images/$image" "$work/"
    done
    rm -rf "$work/images"
fi
[ "$disk_image" = disk.img ] || mv "$work/$disk_image" "$work/disk.img"

# One loop device for the whole disk, and one per partition at its offset: this kernel
# makes no partition nodes for loop devices. Extended partitions get none.
# $work/devices: name, major and minor number, loop device. $work/fixed-disks: the fixed
# disks in the order fdisk lists them, each with how it is attached (loop for hd..., sata
# for sd...).
attach() {
    local name=$1 loop
    shift
    loop=$(losetup --find --show "$@")
    echo "$name $(tb_devnum "$loop") $loop" >> "$work/devices"
}
attach_disk() {
    local name=$1 image=$2 number start sectors type
    attach "$name" "$image"
    while read -r number start sectors type; do
        case $type in
            5 | f | 85) continue ;;
        esac
        attach "$name$number" --offset $((start * 512)) --sizelimit $((sectors * 512)) "$image"
    done < <(tb_partitions "$image")
    if [[ $name == sd* ]]; then echo "$name sata"; else echo "$name loop"; fi >> "$work/fixed-disks"
}
attach_disk "$disk_name" "$work/disk.img"
[ -z "$second_disk" ] || attach_disk "$second_disk" "$work/second.img"

# unshare runs in the background so that a signal reaches this script's traps at once;
# the command keeps this script's standard input.
unshare --mount --propagation private --pid --fork --kill-child --mount-proc \
    bash "$TESTBED_HOME/inside.sh" "$work" "$@" <&0 &
namespace_pid=$!
wait "$namespace_pid" || status=$?
namespace_pid=
exit "$status"
