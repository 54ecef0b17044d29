#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The command agent: the guest's process 1 once the root is up. Finishes the machine
# (private /tmp, /mnt and /root that keep the repository and the paths the host named
# visible, /dev/cdrom as udev would link it and the system's /mnt/cdrom, the ufsd
# stand-in, a modprobe for the kernel, udev's part in a medium change), says it is ready,
# then runs the commands that the host drops into the channel, one at a time: N.cmd is
# taken (renamed N.run) and run with bash, its output goes to N.out, and N.rc (written
# last) holds its status. "poweroff.cmd" powers the machine off. Whatever stops it before
# it is ready prints one line "agent: REASON" on the console, which the host shows.
# Usage (by init only): agent.sh REPOSITORY
set -u
home=$1
chan=/run/vmbed/chan
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb

power_off() {
    sync
    echo o > /proc/sysrq-trigger
    sleep 60
}

fail() {
    echo "agent: $*"
    power_off
}

# Process 1 must never just end (the kernel would panic with a trace instead of a reason).
ready=0
trap 'status=$?; [ "$ready" -eq 1 ] || echo "agent: stopped before the machine was ready (status $status)"; power_off' EXIT

# The paths that must stay visible: the repository and those the host named, one a line.
keep=("$home")
if [ -f "$chan/keep" ]; then
    while IFS= read -r path; do
        [ -z "$path" ] || keep+=("$path")
    done < "$chan/keep"
fi
source "$home/testbed/common.sh" || fail "cannot read $home/testbed/common.sh"
# A home of the guest's own (the machine's start-up files are slow under TCG), and a /tmp
# and /mnt of its own.
tb_private_tmpfs guest-tmp /tmp 1777 "${keep[@]}" || fail "cannot make the guest's own /tmp"
tb_private_tmpfs guest-mnt /mnt 0755 "${keep[@]}" || fail "cannot make the guest's own /mnt"
tb_empty_root "${keep[@]}" || fail "cannot make the guest's own /root"
cd -- "$home" 2> /dev/null || fail "cannot enter the repository $home: it is hidden or missing in the guest"
[ -r vmbed/guest/agent.sh ] || fail "cannot read the repository $home in the guest"
mkdir -p /root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix /dev/pts /dev/shm /mnt/cdrom
mount -t devpts devpts /dev/pts
mount -t tmpfs guest-shm /dev/shm
echo /run/vmbed/bin/modprobe > /proc/sys/kernel/modprobe
ln -sfn sr0 /dev/cdrom
cp testbed/helpers/mount.ufsd /usr/sbin/mount.ufsd
hostname mediapc

# A pipe that nobody writes: reading it with a time-out sleeps without starting a process.
mkfifo /run/vmbed/tick
exec 9<> /run/vmbed/tick

# udev's part in a medium change, done here since the guest runs no udev: the kernel polls
# removable disks for a medium that comes or goes every 2 s, as systemd's 60-block.rules
# set it, and a listener opens a disk whose medium changed, as udev's blkid would, so that
# the kernel reads the new medium's size and partitions (media-change-listener.py).
echo 2000 > /sys/module/block/parameters/events_dfl_poll_msecs || fail "cannot set the kernel's media polling"
setsid python3 "$home/vmbed/guest/media-change-listener.py" < /dev/null > /dev/null 2>> /run/vmbed/media-changes.log &
echo $! > /run/vmbed/media-change-listener.pid
for ((tries = 0; tries < 600; tries++)); do
    grep -q listening /run/vmbed/media-changes.log 2> /dev/null && break
    read -r -t 0.1 -u 9 _
done
grep -q listening /run/vmbed/media-changes.log || fail "the media change listener did not start"

cut -d' ' -f1 /proc/uptime > "$chan/ready.tmp"
mv "$chan/ready.tmp" "$chan/ready"
ready=1
while :; do
    for command in "$chan"/*.cmd; do
        [ -e "$command" ] || continue
        [ "$command" != "$chan/poweroff.cmd" ] || power_off
        name=${command%.cmd}
        mv "$command" "$name.run"
        bash --norc --noprofile "$name.run" > "$name.out" 2>&1 < /dev/null
        echo $? > "$name.rc.tmp"
        rm -f "$name.run"
        mv "$name.rc.tmp" "$name.rc"
    done
    read -r -t 0.05 -u 9 _
done
