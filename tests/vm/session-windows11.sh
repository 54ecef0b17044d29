# SPDX-License-Identifier: Apache-2.0
# A PC of today whose one disk is NVMe, partitioned as Windows 11 ships it (GPT): EFI
# System (FAT32), Microsoft reserved, the system (NTFS), the recovery environment (NTFS),
# a data partition in NTFS and one in exFAT. First with the ufsd stand-in, which serves
# NTFS and exFAT as the appliance's driver does, then as a stock system without it, where
# the library picks ntfs-3g and the kernel's exfat. Sourced by run-vm-sessions.sh on the
# machine whose one disk is that NVMe disk.

# The drive table in $drives as expected: the EFI System partition named by its device (it
# comes before the system partition), C: the system, D: and E: the data partitions, no
# reserved or recovery partition.
table='
    echo "$drives"
    grep -Eq "^/mnt/nvme0n1p1 +/dev/nvme0n1p1 +vfat +read-only" <<< "$drives" &&
    grep -Eq "^/mnt/nvme0n1p3 +C: +fuseblk +read-only" <<< "$drives" &&
    grep -Eq "^/mnt/nvme0n1p5 +D: +fuseblk +read-only" <<< "$drives" &&
    grep -Eq "^/mnt/nvme0n1p6 +E: +exfat +read-only" <<< "$drives" &&
    ! grep -Eq "nvme0n1p[24]" <<< "$drives"'
check "the kernel names the disk nvme0n1, with six partitions" \
    'test -b /dev/nvme0n1p6 && ! test -e /dev/sda && ! test -e /dev/vda'
check "the drive table of the Windows 11 disk" 'drives=$(ctl drives) || exit 1'"$table"
check "files are read through C:\\, D:\\ and the exFAT drive E:\\" '
    ctl cat "C:\\Users\\Public\\Documents\\readme.txt" | grep -qx "Hello from Windows 11." &&
    ctl cat "D:\\Films\\Trailer.mkv" | grep -qx "Matroska sample from the NTFS data partition" &&
    ctl cat "E:\\Music\\Song.mp3" | grep -qx "ID3 sample from the exFAT partition"'
check "paths translate both ways on the NVMe names" '
    out=$(ctl translate "E:\\Music\\Song.mp3" && ctl translate /mnt/nvme0n1p3/Users) || exit 1
    echo "$out"
    grep -q "/mnt/nvme0n1p6/Music/Song.mp3" <<< "$out" && grep -Eq "^linux-to-windows +C:\\\\Users$" <<< "$out"'
check "while an object lives, every partition is mounted read-only" '
    start_object && mounted_as /mnt/nvme0n1p1 vfat ro && mounted_as /mnt/nvme0n1p3 fuseblk ro &&
    mounted_as /mnt/nvme0n1p5 fuseblk ro && mounted_as /mnt/nvme0n1p6 exfat ro &&
    ! touch /mnt/nvme0n1p6/written 2> /dev/null && ! touch /mnt/nvme0n1p3/written 2> /dev/null'
check "the object unmounts what it mounted" 'stop_object && [ -z "$(leftovers)" ]'

# The stock system: the stand-in is set aside for the checks and put back after them.
stock='mv /usr/sbin/mount.ufsd /tmp/vm-mount.ufsd; trap "mv /tmp/vm-mount.ufsd /usr/sbin/mount.ufsd" EXIT;'
check "a stock system: the same drive table, and one line naming the drivers" "$stock"'
    drives=$(ctl drives) || exit 1
    [ "$(grep -c "^CStorvane: NTFS partitions are mounted" <<< "$drives")" -eq 1 ] &&
    grep -qx "CStorvane: NTFS partitions are mounted with ntfs-3g, exFAT partitions with the kernel'"'"'s exfat" \
        <<< "$drives" &&'"$table"
check "a stock system: files read through C:\\ and E:\\" "$stock"'
    ctl cat "C:\\Users\\Public\\Documents\\readme.txt" | grep -qx "Hello from Windows 11." &&
    ctl cat "E:\\Music\\Song.mp3" | grep -qx "ID3 sample from the exFAT partition"'
check "a stock system: ntfs-3g and exfat mount read-only while an object lives" "$stock"'
    start_object || exit 1
    mounted_as /mnt/nvme0n1p3 fuseblk ro && mounted_as /mnt/nvme0n1p6 exfat ro &&
        grep -q "ntfs-3g$" /proc/[0-9]*/comm
    status=$?
    stop_object && exit "$status"'
check "the stand-in is back" 'test -x /usr/sbin/mount.ufsd'
nothing_left_check "after the Windows 11 disk"
