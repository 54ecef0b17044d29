# SPDX-License-Identifier: Apache-2.0
# A Windows 10 disk on MBR as its setup makes it: System Reserved (NTFS, boot mark), the
# system in Windows/ (NTFS), the recovery environment (type 27). Windows since Vista
# names its directory "Windows", which the NTFS drivers of Linux look up with its case.
# Sourced by run-vm-sessions.sh on the machine whose one disk is that disk, on virtio.

check "C: is the partition that holds Windows; System Reserved keeps its device name" '
    drives=$(ctl drives) || exit 1
    echo "$drives"
    grep -Eq "^/mnt/vda1 +/dev/vda1 +fuseblk +read-only" <<< "$drives" &&
    grep -Eq "^/mnt/vda2 +C: +fuseblk +read-only" <<< "$drives" && ! grep -q vda3 <<< "$drives"'
check "a file is read through C:\\" \
    'ctl cat "C:\\Users\\Public\\Documents\\readme.txt" | grep -qx "Hello from Windows 10."'
nothing_left_check "after the Windows 10 disk"
