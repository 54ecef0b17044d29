#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Removes a directory that holds throwaway Debian systems (scripts/make-debian-root.sh) with
# everything still running or mounted in them: ends the processes whose root is DIR or lies
# below it, detaches the loop devices whose backing files lie below it, unmounts what is
# mounted below it in this mount namespace, deepest first (lazily when it is busy), and
# deletes it without crossing into another file system.
#
#   remove-root-tree.sh DIR
#
# Exits with 1, leaving DIR in place and naming what stays mounted, when something below it
# cannot be unmounted; deleting then would reach into the mounted file systems. Needs root.
set -uo pipefail

if [ $# -ne 1 ] || [ -z "$1" ] || [ "$1" = / ]; then
    echo "usage: remove-root-tree.sh DIR" >&2
    exit 2
fi
tree=$(realpath -m "$1")
[ -d "$tree" ] || exit 0

below() {
    case $1 in "$tree" | "$tree"/*) return 0 ;; esac
    return 1
}

for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    below "$(readlink "$link" 2> /dev/null)" && kill -KILL "$pid" 2> /dev/null
done
sleep 1
while read -r device file; do
    below "$file" && losetup -d "$device"
done < <(losetup --list --noheadings --output NAME,BACK-FILE 2> /dev/null)

# Mount points below the tree, deepest first.
mounts_below() {
    awk -v tree="$tree" '$5 == tree || index($5, tree "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}
for mount_point in $(mounts_below); do
    umount "$mount_point" 2> /dev/null || umount --lazy "$mount_point"
done
left=$(mounts_below)
if [ -n "$left" ]; then
    echo "remove-root-tree: still mounted below $tree, left in place: ${left//$'\n'/ }" >&2
    exit 1
fi
rm -rf --one-file-system "$tree"
