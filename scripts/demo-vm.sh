#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The demo on the virtual media PC (run by demo.sh --vm): Debian's own kernel under QEMU
# runs the 32-bit library natively, on a real ATA system disk, a virtio media disk, an
# IDE CD-ROM drive and a USB stick, the disc and the stick moved through QEMU's monitor.
set -euo pipefail
cd "$(dirname "$0")/.."
source vmbed/common.sh
VM_EXPORT="STORVANECTL STORVANE_LIBRARY"

reason=$(vm_unavailable_reason)
if [ -n "$reason" ]; then
    echo "demo: the virtual media PC cannot run here: $reason"
    exit 1
fi
images=${STORVANE_VM_IMAGES:-}
trap vm_cleanup EXIT
if [ -z "$images" ]; then
    made=$(mktemp -d "${TMPDIR:-/tmp}/storvane-vmimages.XXXXXX")
    VM_REMOVE+=("$made")
    echo "Making the kernel, the initramfs, the disks and the discs ..."
    bash vmbed/make-images.sh "$made" > "$made/make.log" 2>&1 || {
        cat "$made/make.log" >&2
        exit 1
    }
    images=$made
fi
images=$(cd "$images" && pwd)

echo "Booting the virtual media PC (QEMU, TCG) ..."
vm_start "$images"
echo "The guest answered after $VM_BOOT_TIME s."

in_guest() { vm_run "$1" || true; }
show() {
    echo
    echo "\$ storvanectl $*"
    in_guest "$(printf '%q ' "$STORVANECTL" --library "$STORVANE_LIBRARY" "$@") 2> /dev/null || echo \"(exit status \$?)\""
}
# The host that holds the drives, as the media application would: storvanectl watch
# --commands, started and fed by the helpers of the virtual media PC's sessions.
helpers="source $(printf '%q' "$PWD/tests/vm/guest.sh")"
# The host prints its events and the output of its commands to one file; what has been
# shown of it is counted in /tmp/demo-shown.
in_host() {
    echo
    echo "\$ (in the host that watches) $1"
    in_guest "$helpers; held $(printf '%q' "$1") | grep -v '^end of command ' | sed 's/^/  /'
        grep -n '^end of command ' /tmp/vm-events | tail -n1 | cut -d: -f1 > /tmp/demo-shown"
}
events() {
    in_guest 'sleep 1.5; shown=$(cat /tmp/demo-shown); sed -n "$((shown + 1)),\$ s/^/  /p" /tmp/vm-events
        wc -l < /tmp/vm-events > /tmp/demo-shown'
}

echo
echo "The guest's kernel, its disks as it names them, and how a 32-bit program runs there:"
in_guest 'uname -r; grep -E " (sd|vd|sr)[a-z]+[0-9]*$" /proc/partitions | awk "{ print \"  \" \$4 }" | xargs echo " "
file -L "$STORVANECTL" | cut -d, -f1-2; echo "  binfmt_misc: $(ls /proc/sys/fs/binfmt_misc 2> /dev/null | wc -l) entries (nothing emulates it)"'
show drives
show ls 'C:\'
show cat 'C:\Documents\readme.txt'
show translate /mnt/vda2/Documents/readme.txt

echo
echo "\$ storvanectl watch --commands &    (the host: the disc and USB monitors, their listeners,"
echo "                                      and the commands given to it; it holds the drives)"
in_guest "$helpers; start_object; wc -l < /tmp/vm-events > /tmp/demo-shown"
echo
echo "QEMU's monitor opens the tray and inserts a disc:"
vm_qmp_must blockdev-open-tray '{"id": "cdrom"}' > /dev/null
sleep 1.5
vm_qmp_must blockdev-change-medium "{\"id\": \"cdrom\", \"filename\": \"$images/disc-photos.iso\",
    \"format\": \"raw\", \"read-only-mode\": \"read-only\"}" > /dev/null
events
in_host 'ls -r /mnt/cdrom'
in_host 'tray open'
events
in_host 'tray close'
events
in_host 'tray lock'
echo "  QEMU: $(vm_qmp_must query-block | python3 -c 'import json, sys
print(next("locked" if d.get("locked") else "unlocked" for d in json.load(sys.stdin) if d.get("qdev") == "cdrom"))'), and an eject from outside: $(vm_qmp eject '{"id": "cdrom"}' 2>&1 > /dev/null | sed 's/^qmp: //' || true)"
in_host 'tray unlock'

echo
echo "A USB stick is plugged in through QEMU's monitor, read, and pulled out:"
vm_plug_stick "$images" demo-stick stick.img
in_guest 'for _ in $(seq 100); do grep -q "usb: sdb mounted" /tmp/vm-events && break; sleep 0.2; done
echo "  /mnt/usbb/Notes.txt: $(cat /mnt/usbb/Notes.txt)"'
vm_pull_stick demo-stick
events

in_guest "$helpers; stop_object"
echo
echo "What is left mounted or made under /mnt after the object is gone:"
in_guest 'left=$(awk "\$2 ~ /^\/mnt\// { print \"  mount \" \$2 }" /proc/self/mounts; find /mnt -mindepth 1 -maxdepth 1 ! -path /mnt/cdrom)
echo "${left:-  nothing}"'
vm_stop
