# SPDX-License-Identifier: Apache-2.0
# A PC of today whose one disk is sda, on ATA, holding the media partitions. The host's
# setting LinZentrova_SKIPSDA leaves the disks named sda out (1, the default) or shows them
# (0). Sourced by run-vm-sessions.sh on the machine whose one disk is the media disk.

settings='export STORVANE_HOST_SETTINGS=/tmp/vm-host.conf;'
check "by default the disk named sda is left out" "$settings"'
    : > /tmp/vm-host.conf
    ctl drives | grep -qx "no partition is mapped"'
check "with 0, its partitions are drives" "$settings"'
    echo "LinZentrova_SKIPSDA = 0" > /tmp/vm-host.conf
    drives=$(ctl drives) || exit 1
    echo "$drives"
    grep -Eq "^/mnt/sda1 +/dev/sda1 +vfat +read-only" <<< "$drives" &&
    grep -Eq "^/mnt/sda2 +C: +fuseblk +read-only" <<< "$drives" &&
    grep -Eq "^/mnt/sda5 +D: +vfat +read-only" <<< "$drives" &&
    grep -Eq "^- +- +- +not mounted" <<< "$drives"'
check "with 0, a file is read through C:" "$settings"'
    ctl cat "C:\\Documents\\readme.txt" | grep -qx "Hello from the Windows partition."'
check "with 0, a host keeps them mounted read-only" "$settings"'
    start_object && mounted_as /mnt/sda2 fuseblk ro && mounted_as /mnt/sda1 vfat ro'
vm_plug_stick "$VM_IMAGES" stick1 stick.img
check "a stick beside it is sdb, a USB stick" 'event "usb: sdb mounted on /mnt/usbb"'
vm_pull_stick stick1
check "the pulled stick is unmounted" 'event "usb: sdb unmounted from /mnt/usbb"'
check "the object ends" stop_object
nothing_left_check "after the partitions on sda"
check "with 1, the disk named sda is left out" "$settings"'
    echo "LinZentrova_SKIPSDA = 1" > /tmp/vm-host.conf
    ctl drives | grep -qx "no partition is mapped"'
check "any other value is the default, with one message" "$settings"'
    echo "LinZentrova_SKIPSDA = 5" > /tmp/vm-host.conf
    output=$(ctl drives 2>&1)
    [ "$(grep -c "LinZentrova_SKIPSDA is 5" <<< "$output")" -eq 1 ] && grep -qx "no partition is mapped" <<< "$output"'
