# SPDX-License-Identifier: Apache-2.0
# Shared by the testbed's scripts; sourced, never run.

# The directory that holds the testbed's scripts.
TESTBED_HOME=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Where the namespace keeps its own state (on the namespace's tmpfs over /run).
TESTBED_RUN=/run/storvane-testbed

# Where the testbed's disks hang in the kernel's device tree: a tmpfs over this PCI root
# bus in the namespace, so that /sys/block can hold the links the kernel makes.
TESTBED_PCI_ROOT=/sys/devices/pci0000:00

# Exit status of a script that cannot run on this machine at all (not root, no loop
# devices, no FUSE, no mount namespaces). Callers treat it as "skipped".
TESTBED_UNAVAILABLE=77

# tb_private_tmpfs NAME DIR MODE PATH...: mounts an empty tmpfs (named NAME, of the given
# mode) over DIR, keeping visible each entry of DIR that holds one of the PATHs: a
# repository, its build tree or a run's files that lie below DIR (a clone in root's home,
# in /tmp, in /mnt) stay reachable where they are. Call it in a private mount namespace
# (or the virtual media PC's guest); the old DIR is bound below /run for a moment, so DIR
# is never /run itself. Needs no /dev/fd (the guest has none).
tb_private_tmpfs() {
    local name=$1 dir=$2 mode=$3 path entries=()
    shift 3
    for path in "$@"; do
        path=$(readlink -m -- "$path")
        case $path in
            "$dir"/?*)
                path=${path#"$dir"/}
                entries+=("${path%%/*}")
                ;;
        esac
    done
    if [ ${#entries[@]} -eq 0 ]; then
        mount -t tmpfs -o "mode=$mode" "$name" "$dir"
        return
    fi
    local before entry
    before=$(mktemp -d /run/.storvane-hidden.XXXXXX)
    mount --rbind "$dir" "$before"
    mount -t tmpfs -o "mode=$mode" "$name" "$dir"
    while IFS= read -r entry; do
        if [ -d "$before/$entry" ]; then
            mkdir "$dir/$entry"
        else
            touch "$dir/$entry"
        fi
        mount --rbind "$before/$entry" "$dir/$entry"
    done <<< "$(printf '%s\n' "${entries[@]}" | sort -u)"
    umount -R "$before"
    rmdir "$before"
}

# tb_empty_root PATH...: an empty /root, as on a fresh system, that keeps the PATHs
# visible (see tb_private_tmpfs).
tb_empty_root() {
    tb_private_tmpfs storvane-root /root 700 "$@"
}

tb_log() {
    echo "testbed: $*" >&2
}

tb_die() {
    echo "testbed: $*" >&2
    exit 1
}

# Says why this machine cannot run the testbed, or nothing when it can.
tb_unavailable_reason() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "needs root (loop devices, mounts and a mount namespace)"
    elif [ ! -e /dev/loop-control ]; then
        echo "no loop devices (/dev/loop-control is missing)"
    elif [ ! -c /dev/fuse ]; then
        echo "no FUSE (/dev/fuse is missing)"
    elif ! grep -qw overlay /proc/filesystems &&
        [ -z "$(find "/lib/modules/$(uname -r)" -name 'overlay.ko*' -print -quit 2> /dev/null)" ]; then
        echo "no overlayfs in the kernel"
    elif ! unshare --mount --propagation private true 2> /dev/null; then
        echo "cannot make a mount namespace (unshare --mount failed)"
    elif [ ! -d "$TESTBED_PCI_ROOT" ]; then
        echo "no PCI root bus in sysfs ($TESTBED_PCI_ROOT), below which the testbed's disks hang"
    fi
}

# The tools the testbed runs; testbed/setup-packages.sh installs them.
tb_missing_tools() {
    local tool missing=()
    for tool in fdisk sfdisk losetup unshare nsenter mount umount blkid mkfs.vfat mcopy mmd mkntfs ntfs-3g \
        fusefat cc mke2fs; do
        command -v "$tool" > /dev/null 2>&1 || missing+=("$tool")
    done
    echo "${missing[*]}"
}

# The targets of /sys/block links as the kernel makes them, relative to /sys/block: a USB
# stick behind port N of the second USB bus of an xHCI controller, and a SATA disk on
# port N of an AHCI controller. N follows the disk's letter (b is 1).
tb_usb_target() {
    local disk=$1 n host
    n=$(($(printf '%d' "'${disk: -1}") - 97))
    host=$((5 + n))
    echo "../devices/pci0000:00/0000:00:14.0/usb2/2-$n/2-$n:1.0/host$host/target$host:0:0/$host:0:0:0/block/$disk"
}
tb_ata_target() {
    local disk=$1 n
    n=$(($(printf '%d' "'${disk: -1}") - 97))
    echo "../devices/pci0000:00/0000:00:1f.2/ata$((n + 1))/host$n/target$n:0:0/$n:0:0:0/block/$disk"
}

# Lists a disk in /sys/block as the kernel does: a link to its directory in the device
# tree, which is made first, holding the disk's "dev" and "size" when a loop device
# stands for it, and its "removable": 1 below a USB bus (as sticks and card readers
# report), 0 elsewhere. Inside the testbed only.
# Usage: tb_add_sys_block DISK TARGET [LOOP_DEVICE]
tb_add_sys_block() {
    local disk=$1 target=$2 loop=${3:-}
    mkdir -p "/sys/block/$target"
    if [ -n "$loop" ]; then
        cp "/sys/class/block/${loop#/dev/}/dev" "/sys/class/block/${loop#/dev/}/size" "/sys/block/$target/"
    fi
    case $target in
        */usb[0-9]*/*) echo 1 > "/sys/block/$target/removable" ;;
        *) echo 0 > "/sys/block/$target/removable" ;;
    esac
    ln -s "$target" "/sys/block/$disk"
}

# "MAJOR MINOR" of a block device, in decimal.
tb_devnum() {
    local hex
    hex=$(stat -L -c '%t %T' "$1")
    printf '%d %d\n' "0x${hex% *}" "0x${hex#* }"
}

# The partitions of a disk image, one per line: number, start sector, sectors, type (the
# code of an MBR partition, the GUID of a GPT one).
tb_partitions() {
    sfdisk --dump "$1" | sed -n 's/^.*[^0-9]\([0-9][0-9]*\) *: *start= *\([0-9]*\), *size= *\([0-9]*\), *type= *\([0-9a-fA-F-]*\).*$/\1 \2 \3 \4/p'
}

# The loop devices backed by a file.
tb_loops_of() {
    losetup --noheadings --output NAME --associated "$1" 2> /dev/null || true
}

# Aborts the FUSE connections of file systems on the given loop devices (ntfs-3g's, whose
# connection is named after its block device). A driver that ended while its mount was
# still there waits in its own exit for its own answer; the abort sets it free. The
# control file system is mounted in a private namespace of its own.
tb_abort_fuse_on() {
    local loop major minor ids=()
    for loop in "$@"; do
        [ -b "$loop" ] || continue
        read -r major minor < <(tb_devnum "$loop")
        ids+=($(((major << 20) | minor)))
    done
    [ ${#ids[@]} -gt 0 ] || return 0
    unshare --mount --propagation private bash -c '
        mount -t fusectl storvane-fusectl /sys/fs/fuse/connections 2> /dev/null || exit 0
        for id in "$@"; do
            [ ! -e "/sys/fs/fuse/connections/$id/abort" ] || echo 1 > "/sys/fs/fuse/connections/$id/abort"
        done' abort-fuse "${ids[@]}" 2> /dev/null || true
}

# Detaches every loop device backed by one of the files. A device still in use is
# released by the kernel as soon as its last user closes it.
tb_detach_loops_of() {
    local file loop loops=()
    for file in "$@"; do
        mapfile -t -O ${#loops[@]} loops < <(tb_loops_of "$file")
    done
    [ ${#loops[@]} -gt 0 ] || return 0
    tb_abort_fuse_on "${loops[@]}"
    for loop in "${loops[@]}"; do
        losetup --detach "$loop" 2> /dev/null || true
    done
}

# Waits until `command` succeeds, for at most `tenths` tenths of a second.
tb_wait_for() {
    local tenths=$1
    shift
    local i
    for ((i = 0; i < tenths; i++)); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    "$@"
}

# The process ids of the FUSE drivers that this process can see.
tb_fuse_drivers() {
    local comm name
    for comm in /proc/[0-9]*/comm; do
        name=$(cat "$comm" 2> /dev/null) || continue
        case $name in
            ntfs-3g | fusefat) comm=${comm#/proc/} && echo "${comm%/comm}" ;;
        esac
    done
}

# The process id of a child of a process, or nothing.
tb_first_child() {
    local children stat rest ppid
    children=$(cat "/proc/$1/task/$1/children" 2> /dev/null || true)
    if [ -n "$children" ]; then
        echo "${children%% *}"
        return 0
    fi
    for stat in /proc/[0-9]*/stat; do
        rest=$(cat "$stat" 2> /dev/null) || continue
        rest=${rest##*) }
        read -r _ ppid _ <<< "$rest"
        if [ "$ppid" = "$1" ]; then
            stat=${stat#/proc/}
            echo "${stat%/stat}"
            return 0
        fi
    done
}

# The process ids of the processes whose command line holds the text.
tb_processes_with() {
    local file command
    for file in /proc/[0-9]*/cmdline; do
        command=$({ tr '\0' ' ' < "$file"; } 2> /dev/null) || continue
        case $command in
            *"$1"*) file=${file#/proc/} && echo "${file%/cmdline}" ;;
        esac
    done
}
