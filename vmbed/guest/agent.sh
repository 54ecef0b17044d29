#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The command agent: the guest's process 1 once the root is up. Finishes the machine
# (private /tmp, /mnt and /root, the channel, /dev/cdrom as udev would link it and the
# system's /mnt/cdrom, the ufsd stand-in, a modprobe for the kernel), says it is ready, then runs the commands that the
# host drops into the channel, one at a time: N.cmd is taken (renamed N.run) and run with
# bash, its output goes to N.out, and N.rc (written last) holds its status. "poweroff.cmd" powers the machine off.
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

mount -t tmpfs -o mode=1777 guest-tmp /tmp
mount -t tmpfs -o mode=0755 guest-mnt /mnt
# A home of the guest's own (the machine's start-up files are slow under TCG); the
# repository stays visible where it was cloned below /root.
source "$home/testbed/common.sh"
tb_empty_root "$home"
mkdir -p /root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix /dev/pts /dev/shm "$chan" /mnt/cdrom
mount -t devpts devpts /dev/pts
mount -t tmpfs guest-shm /dev/shm
mount -t 9p -o trans=virtio,version=9p2000.L,cache=none chan "$chan" || power_off
echo /run/vmbed/bin/modprobe > /proc/sys/kernel/modprobe
ln -sfn sr0 /dev/cdrom
cp "$home/testbed/helpers/mount.ufsd" /usr/sbin/mount.ufsd
hostname mediapc
cd "$home" || power_off

# A pipe that nobody writes: reading it with a time-out sleeps without starting a process.
mkfifo /run/vmbed/tick
exec 9<> /run/vmbed/tick

cut -d' ' -f1 /proc/uptime > "$chan/ready.tmp"
mv "$chan/ready.tmp" "$chan/ready"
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
