#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Proves the README's two commands on a fresh Debian 12 system without a fresh machine: makes a
# minimal Debian 12 system (scripts/make-debian-root.sh), puts a clean clone of this repository
# at its HEAD commit into it, and runs in it as root first `bash scripts/demo.sh`, then
# `bash scripts/test.sh`, each from the clone, reporting how long each took and its status.
#
#   fresh-machine-check.sh [--clone-dir DIR]
#
#   --clone-dir DIR   where the clone lies in the system (an absolute path; any characters,
#                     spaces included); default /root/storvane. People clone to try
#                     something in /tmp, in their home or in a path with a space.
#
# Only committed work is checked: the clone is made from HEAD. The system gets what the
# testbed and the launcher's tests need from the machine: /proc, /sys, /dev (loop devices,
# FUSE), /dev/pts, /dev/shm and /run; 32-bit programs run through the kernel's own
# binfmt_misc registration. Each command's output goes to the terminal and to a log, kept in
# $FRESH_MACHINE_LOGS (by default a new folder below /var/tmp). However the script ends, the
# processes left in the system are ended, its loop devices detached, its mounts undone and the
# system deleted. Needs root and takes long (the test command builds and tests everything):
# run it after any change to setup, packages or CI. Exits with 0 only when both passed.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

fail() {
    echo "fresh-machine-check: $*" >&2
    exit 1
}

clone_dir=/root/storvane
while [ $# -gt 0 ]; do
    case $1 in
        --clone-dir)
            [ $# -ge 2 ] || fail "--clone-dir needs a directory"
            clone_dir=$2
            shift 2
            ;;
        *) fail "unknown argument $1 (usage: fresh-machine-check.sh [--clone-dir DIR])" ;;
    esac
done
case $clone_dir in
    /*) ;;
    *) fail "--clone-dir needs an absolute path, not $clone_dir" ;;
esac
clone_dir=$(realpath -m -- "$clone_dir")
[ "$clone_dir" != / ] || fail "--clone-dir cannot be the system's root"

[ "$(id -u)" -eq 0 ] || fail "needs root"
head="$(git -C "$repo" rev-parse HEAD)" || fail "$repo is no git repository"
logs="${FRESH_MACHINE_LOGS:-$(mktemp -d /var/tmp/fresh-machine-logs.XXXXXX)}"
mkdir -p "$logs"
work="$(mktemp -d /var/tmp/fresh-machine.XXXXXX)"
system="$work/root"

# However the script ends, what runs or is mounted in the system goes with it.
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    bash "$repo/scripts/remove-root-tree.sh" "$work" || status=1
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "fresh-machine-check: checking $head, cloned to $clone_dir; logs in $logs"
bash "$repo/scripts/make-debian-root.sh" "$system"

mkdir -p -- "$(dirname -- "$system$clone_dir")"
git clone --quiet --no-checkout "$repo" "$system$clone_dir"
git -C "$system$clone_dir" checkout --quiet --detach "$head"

# The system's root is a mount point of its own, as on a machine: mount namespaces made
# inside (the testbed's) make it private, which fails on a plain directory.
mount --bind "$system" "$system"
mount -t proc proc "$system/proc"
mount -t sysfs sysfs "$system/sys"
mount -t devtmpfs devtmpfs "$system/dev"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$system/dev/pts"
mount -t tmpfs tmpfs "$system/dev/shm"
mount -t tmpfs tmpfs "$system/run"

# Runs a command of the clone inside the system as root with a clean environment; prints and
# logs its output and gives its status.
run_inside() {
    local log=$1
    shift
    chroot "$system" /usr/bin/env -i -C "$clone_dir" HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" </dev/null 2>&1 | tee "$log"
    return "${PIPESTATUS[0]}"
}

results=()
failed=0
for command in demo test; do
    echo "=== fresh-machine-check: bash scripts/$command.sh"
    started=$SECONDS
    status=0
    # In the background, so that a signal to this script is handled at once.
    run_inside "$logs/$command.log" bash "scripts/$command.sh" &
    wait $! || status=$?
    minutes=$(((SECONDS - started) / 60))
    seconds=$(((SECONDS - started) % 60))
    if [ "$status" -eq 0 ]; then
        results+=("bash scripts/$command.sh: passed in ${minutes} min ${seconds} s")
    else
        results+=("bash scripts/$command.sh: FAILED (status $status) after ${minutes} min ${seconds} s")
        failed=1
    fi
done

echo "=== fresh-machine-check of $head on Debian 12 (minbase), cloned to $clone_dir"
printf '%s\n' "${results[@]}"
echo "logs: $logs"
exit "$failed"
