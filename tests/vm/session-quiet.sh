# SPDX-License-Identifier: Apache-2.0
# The quiet monitors measured on a real kernel: the object's share of the processor, idle
# with no medium and with four sticks mounted, and how long after the kernel announces a
# stick's disk the object tells its mount (37), with the kernel's device events heard and
# with them unheard, when the USB monitor finds a disk by its scan every 100 ms alone. The
# figures are printed in lines that begin "quiet: "; a check fails only when a measurement
# could not be made, never on a figure. Sourced by run-vm-sessions.sh on the standard
# machine.

quiet_guest() {
    guest "source $(printf '%q' "$VM_TESTS/quiet-guest.sh")
$1"
}

# measure NAME SCRIPT: runs the guest script that measures and prints "quiet: NAME: ..."
# with what it printed, and PASS; FAIL when it could not measure.
measure() {
    local output status=0
    output=$(quiet_guest "$2") || status=$?
    if [ "$status" -eq "$VM_NO_ANSWER" ]; then
        fail "$1" "the guest did not answer"
        exit 1
    elif [ "$status" -eq 0 ]; then
        echo "quiet: $1: $output"
        pass "$1: measured"
    else
        fail "$1: measured" "$(tr '\n' ' ' <<< "$output" | cut -c1-400)"
    fi
}

# quiet_check NAME SCRIPT: check, with the helpers of quiet-guest.sh.
quiet_check() {
    check "$1" "source $(printf '%q' "$VM_TESTS/quiet-guest.sh")
$2"
}

# quiet_round NAME: a stick plugged ten times, each time once the object has told the mount
# before and the kernel has let the pulled disk go, so that each is sdb; then the delays
# from the kernel's announcements to the object's 37.
quiet_round() {
    local i output status=0
    for ((i = 1; i <= 10; i++)); do
        vm_plug_stick "$VM_IMAGES" "quiet$i" stick.img
        output=$(quiet_guest "quiet_told $i 'usb: sdb mounted on /mnt/usbb'") || status=$?
        vm_pull_stick "quiet$i"
        [ "$status" -eq 0 ] && output=$(quiet_guest "quiet_told $i 'usb: sdb unmounted from /mnt/usbb' &&
            wait_for bash -c '! test -e /sys/block/sdb'") || status=$?
        if [ "$status" -ne 0 ]; then
            [ "$status" -ne "$VM_NO_ANSWER" ] || output="the guest did not answer"
            fail "$1: stick $i" "$(tr '\n' ' ' <<< "$output" | cut -c1-400)"
            return
        fi
    done
    pass "$1: ten sticks plugged, told and pulled"
    measure "$1" quiet_delays
}

# No medium in the drive while the object idles: the disc left by a session before goes.
vm_qmp eject '{"id": "cdrom", "force": true}' > /dev/null 2>&1 || true
vm_qmp_must blockdev-close-tray '{"id": "cdrom"}' > /dev/null
check_host "QEMU shows the tray shut" tray_is shut

check "an object whose lines are stamped is watching, with no medium in" '
    VM_WATCH_OPTIONS=--stamp start_object && monitor_cycles &&
    [ "$(ls -d /sys/block/sd* | wc -l)" -eq 1 ]'
measure "idle with no medium, 60 s" 'quiet_share 60'

for letter in b c d e; do
    vm_plug_stick "$VM_IMAGES" "quiet-$letter" stick.img
    quiet_check "stick $letter of four is mounted" "quiet_told 1 'usb: sd$letter mounted on /mnt/usb$letter'"
done
check "the four are mounted, and the monitors have run since" 'monitor_cycles &&
    [ "$(grep -c " /mnt/usb[b-e] " /proc/self/mounts)" -eq 4 ]'
measure "four sticks mounted, 60 s" 'quiet_share 60'
for letter in b c d e; do vm_pull_stick "quiet-$letter"; done
quiet_check "the four are told unmounted, and the object ends" '
    for letter in b c d e; do quiet_told 1 "usb: sd$letter unmounted from /mnt/usb$letter" || exit 1; done
    stop_object && wait_for bash -c "! ls -d /sys/block/sd[b-e]"'

quiet_check "a listener of the kernel's uevents and a stamped object are watching" '
    quiet_listen && VM_WATCH_OPTIONS=--stamp start_object && monitor_cycles'
quiet_round "from the kernel's announcement to 37, its events heard"
quiet_check "the object and the listener end" '
    stop_object && quiet_end "$(cat /tmp/vm-uevents.pid)"'

# The object in a network namespace that the kernel sends no uevent to: its USB monitor
# finds the disks by its scan alone. A listener there shows that nothing is heard.
quiet_check "a network namespace without uevents holds a listener, the object and one outside" '
    quiet_netns && netns="nsenter --net=/proc/$(cat /tmp/vm-quiet-netns.pid)/ns/net" &&
    QUIET_UEVENTS=/tmp/vm-uevents-inside quiet_listen $netns && quiet_listen &&
    VM_OBJECT_LAUNCH=$netns VM_WATCH_OPTIONS=--stamp start_object && monitor_cycles &&
    [ "$(readlink /proc/$(cat /tmp/vm-object.pid)/ns/net)" != "$(readlink /proc/self/ns/net)" ]'
quiet_round "from the kernel's announcement to 37, its events not heard"
quiet_check "nothing of the kernel was heard in that namespace" '
    [ "$(grep -c " add " /tmp/vm-uevents)" -eq 10 ] && [ ! -s /tmp/vm-uevents-inside ] ||
        { cat /tmp/vm-uevents-inside; false; }'
quiet_check "the object, the listeners and the namespace end" '
    stop_object && quiet_end $(cat /tmp/vm-uevents.pid /tmp/vm-uevents-inside.pid /tmp/vm-quiet-netns.pid)'
nothing_left_check "after the measures"
