# SPDX-License-Identifier: Apache-2.0
# The host side of the virtual media PC's sessions; sourced by run-vm-sessions.sh after
# vmbed/common.sh. Each check prints "PASS name" or "FAIL name: why".

VM_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
VM_EXPORT="STORVANECTL STORVANE_LIBRARY STORVANE_UNIT_TESTS"

pass() { echo "PASS $1"; }
fail() { echo "FAIL $1: $2"; }

# guest SCRIPT: runs the script in the guest with the helpers of guest.sh.
guest() {
    vm_run "source $(printf '%q' "$VM_TESTS/guest.sh")
$1"
}

# check NAME SCRIPT: passes when the script succeeds in the guest. A guest that does not
# answer ends the run.
check() {
    local output status=0
    output=$(guest "$2") || status=$?
    if [ "$status" -eq "$VM_NO_ANSWER" ]; then
        fail "$1" "the guest did not answer"
        exit 1
    elif [ "$status" -eq 0 ]; then
        pass "$1"
    else
        fail "$1" "$(tr '\n' ' ' <<< "$output" | cut -c1-400)"
    fi
}

# check_host NAME COMMAND...: passes when the command succeeds on the host.
check_host() {
    local name=$1 output status=0
    shift
    output=$("$@" 2>&1) || status=$?
    if [ "$status" -eq 0 ]; then
        pass "$name"
    else
        fail "$name" "$(tr '\n' ' ' <<< "$output" | cut -c1-400)"
    fi
}

# The CD-ROM drive as QEMU's monitor sees it: tray_open and locked, as "true"/"false".
drive_field() {
    vm_qmp_must query-block | python3 -c '
import json, sys
for device in json.load(sys.stdin):
    if device.get("qdev") == "cdrom" or device.get("device") == "cd":
        print(str(device.get(sys.argv[1], False)).lower())
        break' "$1"
}

# tray_is open|shut, lock_is on|off: QEMU's view, waited for up to 10 s.
tray_is() {
    local want=true i
    [ "$1" = open ] || want=false
    for ((i = 0; i < 100; i++)); do
        [ "$(drive_field tray_open)" = "$want" ] && return 0
        sleep 0.1
    done
    echo "QEMU shows tray_open=$(drive_field tray_open)"
    return 1
}
lock_is() {
    local want=true i
    [ "$1" = on ] || want=false
    for ((i = 0; i < 100; i++)); do
        [ "$(drive_field locked)" = "$want" ] && return 0
        sleep 0.1
    done
    echo "QEMU shows locked=$(drive_field locked)"
    return 1
}

# An eject from outside without force, as the drive's button: succeeds or is refused.
# The tray from outside, as QEMU's monitor has it: its button opens the tray with the disc
# on it (blockdev-open-tray); an eject opens it and takes the disc out (QEMU's "eject").
outside_button() { vm_qmp blockdev-open-tray '{"id": "cdrom"}'; }
outside_eject() { vm_qmp eject '{"id": "cdrom"}'; }
# outside_refused COMMAND: QEMU refuses the tray command because the door is locked.
outside_refused() {
    if "$1" > /dev/null 2> "$VM_RUN/eject.err"; then
        rm -f "$VM_RUN/eject.err"
        echo "QEMU accepted $1"
        return 1
    fi
    grep -q locked "$VM_RUN/eject.err"
    local status=$?
    rm -f "$VM_RUN/eject.err"
    return $status
}
outside_eject_refused() { outside_refused outside_eject; }

nothing_left_check() {
    check "$1: nothing mounted, no directory under /mnt, no process left" \
        'left=$(leftovers); [ -z "$left" ] || { echo "$left"; false; }'
}
