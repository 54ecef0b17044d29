# SPDX-License-Identifier: Apache-2.0
# Removable disks that must not be turned against the PC, on a stock system (the ufsd
# stand-in set aside, so that NTFS is ntfs-3g's, a FUSE driver): a stick with a FAT32 and an
# NTFS partition and an external disk on GPT, plugged in before the object is made, are USB
# disks like any other and never fixed drives; a write-protected stick and the stick of a
# hibernated Windows are mounted read-only by the kernel, and the object records and says
# so; a stick crafted against the PC (a device node, a set-user-ID program of root's, a
# symbolic link where the host writes) gives neither an ordinary user nor the host more than
# its own files. Every mount the object makes, the fixed partitions' too, is nosuid and
# nodev. Sourced by run-vm-sessions.sh with the standard machine running.

check "setpriv (util-linux) runs a command as user and group 65534 alone" '
    [ "$(as_nobody id -u):$(as_nobody id -g):$(as_nobody id -G)" = 65534:65534:65534 ]'
check "the ufsd stand-in is set aside, and the host has data to write" '
    mv /usr/sbin/mount.ufsd /tmp/vm-mount.ufsd && echo "Written by the host." > /tmp/vm-data'

# Plugged in before the object is made, one after the other, so that the kernel names them
# in this order.
vm_plug_stick "$VM_IMAGES" two-part stick-fat-ntfs.img
check "before the object: the two-partition stick is sdb, on USB" '
    wait_for test -e /sys/block/sdb/sdb2 && target=$(readlink -f /sys/block/sdb) && [[ $target == */usb* ]]'
vm_plug_stick "$VM_IMAGES" gpt-two disk-external-gpt.img
check "before the object: the GPT disk is sdc, on USB" '
    wait_for test -e /sys/block/sdc/sdc2 && target=$(readlink -f /sys/block/sdc) && [[ $target == */usb* ]]'

check "an object made with both in is watching" start_object
check "both are mounted as USB disks and reported (37, then 36), nothing else" '
    event "usb: sdb mounted on /mnt/usbb" && event "usb: sdc mounted on /mnt/usbc" &&
    events_in_order "usb: sdb mounted on /mnt/usbb" "usb: the disks changed" &&
    events_in_order "usb: sdc mounted on /mnt/usbc" "usb: the disks changed" &&
    monitor_cycles && [ "$(usb_lines)" -eq 3 ] || { grep -E "^(usb|CStorvane)" /tmp/vm-events; false; }'
check "the stick's FAT partition is on /mnt/usbb (vfat), the GPT disk's NTFS on /mnt/usbc (ntfs-3g)" '
    mounted_device /mnt/usbb /dev/sdb1 vfat && mounted_device /mnt/usbc /dev/sdc1 fuseblk &&
    grep -qx "JPEG sample from the FAT partition of the two-partition stick" /mnt/usbb/Photos/Summer.jpg &&
    grep -qx "Matroska sample from the NTFS partition of the GPT disk" /mnt/usbc/Films/Concert.mkv'
check "no partition of either is mounted or made anywhere else under /mnt" '
    ! grep -E " /mnt/sd[bc]" /proc/self/mounts && ! ls -d /mnt/sd[bc]* 2> /dev/null'
check "neither has a drive letter: the drives are C: and D: of the media disk" '
    drives=$(held drives) || exit 1
    letters=$(grep -Eo "^/mnt/[^ ]+ +[A-Z]:" <<< "$drives" | tr -s " " | tr "\n" ";")
    [ "$letters" = "/mnt/vda2 C:;/mnt/vda5 D:;" ] && ! grep -q "sd[bc]" <<< "$drives" || { echo "$drives"; false; }'
check "every mount the object made is nosuid and nodev, the fixed partitions too" '
    unsafe=$(unsafe_mounts); [ -z "$unsafe" ] || { echo "$unsafe"; false; }'
check "the ntfs-3g mount is root's, 755: user 65534 cannot create a file on it" '
    mounted_device /mnt/usbc /dev/sdc1 fuseblk || exit 1
    [ "$(stat -c "%u:%g %a" /mnt/usbc)" = "0:0 755" ] || { stat -c "%u:%g %a" /mnt/usbc; exit 1; }
    ! as_nobody touch /mnt/usbc/by-nobody 2> /dev/null && ! test -e /mnt/usbc/by-nobody &&
    held "write --from /tmp/vm-data /mnt/usbc/by-the-host.txt" > /dev/null && grep -qx "Written by the host." /mnt/usbc/by-the-host.txt'

guest ': > /tmp/vm-events' > /dev/null
vm_pull_stick two-part
check "the two-partition stick pulled: reported (38, then 36), nothing of it left under /mnt" '
    event "usb: sdb unmounted from /mnt/usbb" &&
    events_in_order "usb: sdb unmounted from /mnt/usbb" "usb: the disks changed" &&
    wait_for bash -c "! test -e /sys/block/sdb" && monitor_cycles && [ "$(usb_lines)" -eq 2 ] &&
    ! grep -E " /mnt/(usbb|sdb)" /proc/self/mounts && ! ls -d /mnt/usbb /mnt/sdb* 2> /dev/null'
check "the object ends with the GPT disk in and leaves nothing under /mnt" '
    stop_object && left=$(leftovers) && [ -z "$left" ] || { echo "$left"; false; }'
vm_pull_stick gpt-two
check "the GPT disk is gone" 'wait_for bash -c "! test -e /sys/block/sdc"'

# Read-only by the kernel, asked writable: a stick whose write protection is on, and the
# NTFS stick of a hibernated Windows, on which ntfs-3g falls back to read-only and succeeds.
check "an object is watching" start_object
guest ': > /tmp/vm-events' > /dev/null
vm_plug_stick "$VM_IMAGES" protected stick-part.img "" ro
check "the write-protected stick is mounted and reported (37, then 36), read-only by the kernel" '
    event "usb: sdb mounted on /mnt/usbb" && events_in_order "usb: sdb mounted on /mnt/usbb" "usb: the disks changed" &&
    [ "$(cat /sys/block/sdb/ro)" = 1 ] && mounted_device /mnt/usbb /dev/sdb1 vfat && mounted_as /mnt/usbb vfat ro'
vm_plug_stick "$VM_IMAGES" hibernated stick-hibernated.img
check "the hibernated NTFS stick is mounted and reported (37, then 36), read-only by ntfs-3g" '
    event "usb: sdc mounted on /mnt/usbc" && events_in_order "usb: sdc mounted on /mnt/usbc" "usb: the disks changed" &&
    mounted_device /mnt/usbc /dev/sdc1 fuseblk && mounted_as /mnt/usbc fuseblk ro &&
    grep -qx "A letter on the stick of a hibernated Windows." /mnt/usbc/Documents/Letter.txt'
for stick in /dev/sdb1:write-protected /dev/sdc1:hibernated; do
    check "the ${stick#*:} stick: one line says ${stick%%:*} was mounted read-only" "
        wait_for said_read_only ${stick%%:*} && monitor_cycles &&
        [ \"\$(read_only_lines ${stick%%:*})\" -eq 1 ] || { grep -F '${stick%%:*}' /tmp/vm-events; false; }"
done
check "drives shows both read-only, and the host's writes fail" '
    drives=$(held drives)
    grep -Eq "^/mnt/usbb +- +vfat +read-only" <<< "$drives" && grep -Eq "^/mnt/usbc +- +fuseblk +read-only" <<< "$drives" ||
        { echo "$drives"; exit 1; }
    for dir in /mnt/usbb /mnt/usbc; do
        out=$(held "write --from /tmp/vm-data $dir/written.txt") && { echo "$dir: $out"; exit 1; }
        grep -q "cannot open $dir/written.txt: Read-only file system" <<< "$out" || { echo "$out"; exit 1; }
    done'
check "the object ends with both in and leaves nothing under /mnt" '
    stop_object && left=$(leftovers) && [ -z "$left" ] || { echo "$left"; false; }'
check "an object made with --json while they are in is watching" 'start_object 900 --json'
check "plugged in before it, each is told read-only once more" '
    wait_for said_read_only /dev/sdb1 && wait_for said_read_only /dev/sdc1 &&
    monitor_cycles && [ "$(read_only_lines /dev/sdb1)" -eq 1 ] && [ "$(read_only_lines /dev/sdc1)" -eq 1 ]'
check "drives --json says readOnly for both" '
    held drives | python3 -c "
import json, sys
for line in sys.stdin:
    if line.startswith(\"[\"):
        drives = {drive[\"mountPath\"]: drive for drive in json.loads(line)}
        break
else:
    sys.exit(\"no JSON\")
for path in (\"/mnt/usbb\", \"/mnt/usbc\"):
    if drives.get(path, {}).get(\"readOnly\") is not True:
        sys.exit(path + \": \" + repr(drives.get(path)))"'
check "that object ends too and leaves nothing under /mnt" '
    stop_object && left=$(leftovers) && [ -z "$left" ] || { echo "$left"; false; }'
vm_pull_stick protected
vm_pull_stick hibernated
check "both are gone" 'wait_for bash -c "! test -e /sys/block/sdb && ! test -e /sys/block/sdc"'

# A stick made against the PC. The file that its link names is root's, 0600, in the guest.
check "root's file that the crafted stick's link names is there, and an object is watching" '
    start_object && echo "Root'"'"'s own file." > /tmp/vm-target && chmod 0600 /tmp/vm-target && chown 0:0 /tmp/vm-target'
guest ': > /tmp/vm-events' > /dev/null
vm_plug_stick "$VM_IMAGES" crafted stick-crafted.img
# (Each check below first sees the stick mounted with what it carries.)
crafted_in='mounted_device /mnt/usbb /dev/sdb1 fuseblk && test -c /mnt/usbb/zero &&
    [ "$(readlink /mnt/usbb/Notes.txt)" = /tmp/vm-target ] || { echo "the crafted stick is not in"; exit 1; }
'
check "the crafted stick is mounted and reported (37, then 36), and carries its node and link" '
    event "usb: sdb mounted on /mnt/usbb" && events_in_order "usb: sdb mounted on /mnt/usbb" "usb: the disks changed" &&
    '"$crafted_in"
check "the crafted stick's mount is nosuid and nodev" "$crafted_in"'
    mounted_as /mnt/usbb fuseblk nosuid && mounted_as /mnt/usbb fuseblk nodev'
check "its device node opens for no one: neither user 65534 nor root" "$crafted_in"'
    ! as_nobody head -c 1 /mnt/usbb/zero > /dev/null 2>&1 && ! head -c 1 /mnt/usbb/zero > /dev/null 2>&1'
check "its set-user-ID program runs with its caller's rights" "$crafted_in"'[ "$(as_nobody /mnt/usbb/rootid -u)" = 65534 ]'
check "user 65534 cannot create or change a file on it" "$crafted_in"'
    ! as_nobody touch /mnt/usbb/by-nobody 2> /dev/null && ! test -e /mnt/usbb/by-nobody &&
    ! as_nobody bash -c "echo changed > /mnt/usbb/readme.txt" 2> /dev/null &&
    grep -qx "A stick made against the PC that reads it." /mnt/usbb/readme.txt'
check "the host writes a file of its own there" "$crafted_in"'
    held "write --from /tmp/vm-data /mnt/usbb/by-the-host.txt" > /dev/null &&
    grep -qx "Written by the host." /mnt/usbb/by-the-host.txt'
check "the host's write through the stick's symbolic link fails, with the reason in one line" "$crafted_in"'
    out=$(held "write --from /tmp/vm-data /mnt/usbb/Notes.txt") && { echo "written: $out"; exit 1; }
    [ "$(grep -c "^storvanectl: cannot open /mnt/usbb/Notes.txt: " <<< "$out")" -eq 1 ] || { echo "$out"; false; }'
check "root's file that the link names is untouched" '
    [ "$(cat /tmp/vm-target)" = "Root'"'"'s own file." ] && [ "$(stat -c "%u:%g %a" /tmp/vm-target)" = "0:0 600" ]'
guest ': > /tmp/vm-events' > /dev/null
vm_pull_stick crafted
check "the crafted stick pulled: reported (38, then 36), nothing of it left" '
    event "usb: sdb unmounted from /mnt/usbb" && events_in_order "usb: sdb unmounted from /mnt/usbb" "usb: the disks changed" &&
    wait_for bash -c "! test -e /mnt/usbb" && ! grep " /mnt/usbb " /proc/self/mounts'

check "the object ends" stop_object
check "the ufsd stand-in is back" '
    mv /tmp/vm-mount.ufsd /usr/sbin/mount.ufsd && test -x /usr/sbin/mount.ufsd && rm -f /tmp/vm-target /tmp/vm-data'
nothing_left_check "after the removable disks"
