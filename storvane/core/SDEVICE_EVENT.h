// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// What the kernel announced of one block device (a uevent of the block subsystem): a disk or
// partition that was added or removed, or that changed (a new medium, a new size).
struct SDEVICE_EVENT {
    std::string sAction;       // "add", "remove", "change", ... as the kernel names it
    std::string sDevName;      // the device's name in /dev and /sys/block: "sdb", "sdb1", "sr0"
    bool bDisk = false;        // a whole disk (DEVTYPE=disk), not a partition
    bool bMediaChange = false; // the kernel saw its medium change (DISK_MEDIA_CHANGE=1)
};
