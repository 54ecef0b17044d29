#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The first process of the testbed's namespace (started by run-in-testbed.sh): builds
# the media PC's view of the system, runs the command, and unmounts what is left before
# it ends. When it ends, the kernel ends every other process of the namespace and drops
# the namespace's mounts.
# Usage: inside.sh WORKDIR COMMAND [ARG...]
#        inside.sh --release   (run in the namespace by run-in-testbed.sh before it kills
#                               the namespace: see release_mounts)
set -euo pipefail
source "$(dirname "$0")/common.sh"

# The mounts made in the namespace after its setup, last first: "ID MAJOR:MINOR TYPE
# TARGET".
own_mounts() {
    awk 'NR == FNR { setup[$1] = 1; next }
         !($1 in setup) { for (i = 7; $i != "-"; i++) {} print $1, $3, $(i + 1), $5 }' \
        "$TESTBED_RUN/setup-mounts" /proc/self/mountinfo | tac
}

# Releases the mounts made in the namespace. A FUSE driver must not be the last process
# of the namespace while one of its mounts is still there: dropping the namespace's
# mounts would wait for the driver's answer, in the driver's own exit, forever. So each
# FUSE mount is unmounted (its driver writes back and ends), or, when that fails or
# `force` is given, its connection is aborted and the mount detached.
release_mounts() {
    local force=$1 device type target major minor
    while read -r _ device type target; do
        if [ "$force" -eq 0 ] && umount "$target" 2> /dev/null; then
            continue
        fi
        case $type in
            fuse | fuse.* | fuseblk)
                major=${device%:*} minor=${device#*:}
                echo 1 > "$TESTBED_RUN/fusectl/$(((major << 20) | minor))/abort" 2> /dev/null || true
                ;;
        esac
        umount -l "$target" 2> /dev/null || true
    done < <(own_mounts)
}

if [ "${1:-}" = --release ]; then
    release_mounts 1
    exit 0
fi

work=$1
shift

# State of the namespace, and a /run of its own so that no tool writes to the machine's.
mount -t tmpfs -o mode=755 storvane-run /run
mkdir -p "$TESTBED_RUN/bin" "$TESTBED_RUN/sbin-upper" "$TESTBED_RUN/sbin-work" "$TESTBED_RUN/usb"

# /dev: the basic nodes, FUSE, loop control (for plugging sticks), and the testbed's disk.
# The tmpfs is not nodev: ntfs-3g has the kernel open the partition by its path here.
mkdir -p "$TESTBED_RUN/pts"
mount --bind /dev/pts "$TESTBED_RUN/pts"
mount -t tmpfs -o mode=755 storvane-dev /dev
mkdir /dev/pts
mount --move "$TESTBED_RUN/pts" /dev/pts
ln -s pts/ptmx /dev/ptmx
node() {
    mknod -m "$1" "/dev/$2" "$3" "$4" "$5"
}
node 666 null c 1 3
node 666 zero c 1 5
node 666 full c 1 7
node 666 random c 1 8
node 666 urandom c 1 9
node 666 tty c 5 0
node 666 fuse c 10 229
node 600 loop-control c 10 237
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr
mkdir -m 1777 /dev/shm
while read -r name major minor loop; do
    node 660 "$name" b "$major" "$minor"
done < "$work/devices"
cp "$work/devices" "$TESTBED_RUN/devices"
awk '{ print "/dev/" $1 }' "$work/fixed-disks" > "$TESTBED_RUN/disks"

# /sys/block: the fixed disks, each a link into the device tree as the kernel makes it
# (a tmpfs over the PCI root bus holds the testbed's devices): an hd... disk links to its
# loop device, an sd... disk hangs below a SATA port. Unless a fixed disk is named sda, an
# sda on SATA stands for the system's own first disk. USB sticks come and go with usb.sh,
# below a USB bus.
mount -t tmpfs -o mode=755 storvane-sysblock /sys/block
mount -t tmpfs -o mode=755 storvane-pci "$TESTBED_PCI_ROOT"
while read -r name attachment; do
    if [ "$attachment" = sata ]; then
        tb_add_sys_block "$name" "$(tb_ata_target "$name")" "$(awk -v n="$name" '$1 == n { print $4 }' "$work/devices")"
    else
        ln -s "../devices/virtual/block/$(basename "$(awk -v n="$name" '$1 == n { print $4 }' "$work/devices")")" \
            "/sys/block/$name"
    fi
done < "$work/fixed-disks"
[ -e /sys/block/sda ] || tb_add_sys_block sda "$(tb_ata_target sda)"

# Mount helpers, seen only here: an overlay on the system's sbin directory, whose own
# files stay untouched. mount runs /sbin/mount.TYPE for a type the kernel does not mount
# itself.
install -m 755 "$TESTBED_HOME/helpers/mount.ufsd" "$TESTBED_RUN/sbin-upper/"
# (The kernel's own vfat is used only when it is loaded already: nothing here loads a
# module into the machine's kernel.)
fat_driver=kernel
if ! grep -qw vfat /proc/filesystems; then
    fat_driver=fusefat
    install -m 755 "$TESTBED_HOME/helpers/mount.vfat" "$TESTBED_RUN/sbin-upper/"
    cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$TESTBED_RUN/fusefat-dates.so" \
        "$TESTBED_HOME/helpers/fusefat-dates.c" -ldl
fi
echo "$fat_driver" > "$TESTBED_RUN/fat-driver"
sbin=$(readlink -f /sbin)
mount -t overlay storvane-sbin \
    -o "lowerdir=$sbin,upperdir=$TESTBED_RUN/sbin-upper,workdir=$TESTBED_RUN/sbin-work" "$sbin"
install -m 755 "$TESTBED_HOME/helpers/fdisk" "$TESTBED_RUN/bin/fdisk"

# The mount points, and an empty /root, on tmpfs: the host makes the library's dump
# directory there, as on a fresh system. What the run needs stays visible, where it was
# cloned or built below /root or /mnt.
needed=("$TESTBED_HOME" "$PWD" "$@" ${STORVANECTL:+"$STORVANECTL"} ${STORVANE_LIBRARY:+"$STORVANE_LIBRARY"}
    ${STORVANE_UNIT_TESTS:+"$STORVANE_UNIT_TESTS"} ${STORVANE_TESTBED_IMAGES:+"$STORVANE_TESTBED_IMAGES"}
    ${E2E_ROOT:+"$E2E_ROOT"})
tb_private_tmpfs storvane-mnt /mnt 755 "${needed[@]}"
tb_empty_root "${needed[@]}"

# The library reads /etc/mtab. Where it is not already the kernel's table, show the
# namespace's own table there (this process lives as long as the namespace).
case $(readlink -f /etc/mtab) in
    /proc/*) ;;
    *)
        [ -e /etc/mtab ] || tb_die "this system has no /etc/mtab, which the library reads (a Debian system gets the link to /proc/self/mounts at boot)"
        mount --bind /proc/1/mounts /etc/mtab
        ;;
esac

export PATH="$TESTBED_RUN/bin:$PATH"
export STORVANE_TESTBED="$TESTBED_RUN"
export STORVANE_TESTBED_WORK="$work"
export HOME=/root

# The FUSE connections, to abort those of the testbed's mounts (see release_mounts).
mkdir -p "$TESTBED_RUN/fusectl"
mount -t fusectl storvane-fusectl "$TESTBED_RUN/fusectl" 2> /dev/null || tb_log "no fusectl: FUSE connections cannot be aborted"
awk '{ print $1 }' /proc/self/mountinfo > "$TESTBED_RUN/setup-mounts"

status=0
"$@" || status=$?
release_mounts 0
tb_wait_for 50 eval '[ -z "$(tb_fuse_drivers)" ]' || true
exit "$status"
