# SPDX-License-Identifier: Apache-2.0
# The fixed disks on real kernel names: sda the system disk, vda the media disk. Sourced
# by run-vm-sessions.sh with the machine running.

check "on a fresh /root, storvanectl makes the dump directory and finds the partitions" '
    source testbed/common.sh && tb_empty_root "$PWD" "$STORVANECTL" "$STORVANE_LIBRARY" || exit 1
    drives=$(ctl drives)
    status=$?
    test -d /root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix
    made=$?
    umount -R /root
    [ "$status" -eq 0 ] && [ "$made" -eq 0 ] && grep -Eq "^/mnt/vda2 +C: " <<< "$drives"'
check "32-bit programs run natively (no binfmt_misc, no qemu-user)" \
    'file -L "$STORVANECTL" | grep -q "ELF 32-bit LSB .* Intel 80386" &&
     ! grep -qs enabled /proc/sys/fs/binfmt_misc/status && ctl --help > /dev/null'

check "the drive table on real names" '
    drives=$(ctl drives) || exit 1
    echo "$drives"
    grep -Eq "^/mnt/vda1 +/dev/vda1 +vfat +read-only" <<< "$drives" &&
    grep -Eq "^/mnt/vda2 +C: +fuseblk +read-only" <<< "$drives" &&
    grep -Eq "^/mnt/vda5 +D: +vfat +read-only" <<< "$drives" &&
    grep -Eq "^- +- +- +not mounted" <<< "$drives" && ! grep -q sda <<< "$drives"'

check "a lettered partition on vda translates back to its drive" '
    out=$(ctl translate /mnt/vda2/Documents/readme.txt) || exit 1
    echo "$out"
    grep -Eq "^linux-to-windows +C:\\\\Documents\\\\readme.txt$" <<< "$out"'
check "the partition named by its device, the disc and USB paths stay Linux paths" '
    for path in /mnt/vda1/Music /mnt/cdrom/x /mnt/usbb/x; do
        ctl translate "$path" | grep -Eq "^linux-to-windows +$path +\(no mapping applied\)$" || { echo "$path"; exit 1; }
    done'
check "a drive path reads a file from the NTFS partition" \
    'ctl cat "C:\\Documents\\readme.txt" | grep -qx "Hello from the Windows partition."'
check "listing C:\\ shows WINDOWS" 'ctl ls "C:\\" | grep -Eq " /mnt/vda2/WINDOWS$"'

check "while an object lives its partitions are mounted read-only by the kernel's drivers" '
    start_object &&
    mounted_as /mnt/vda1 vfat ro && mounted_as /mnt/vda5 vfat ro && mounted_as /mnt/vda2 fuseblk ro'
check "a read-only mount refuses a write" '! touch /mnt/vda1/written 2> /dev/null && ! touch /mnt/vda2/written 2> /dev/null'
check "the object unmounts what it mounted" 'stop_object && [ -z "$(leftovers)" ]'

check "zentrova makes its one partition writable" '
    zentrova=/dev/vda1 start_object &&
    touch /mnt/vda1/written && test -e /mnt/vda1/written && mounted_as /mnt/vda1 vfat rw &&
    mounted_as /mnt/vda5 vfat ro && ! touch /mnt/vda5/written 2> /dev/null'
guest 'stop_object' > /dev/null
nothing_left_check "after the drives"
