// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"

#include <string>
#include <vector>

// A file system on a USB disk or a card that the library can mount: FAT, exFAT or NTFS.
struct SUSB_VOLUME {
    std::string sDevice;     // the partition ("/dev/sdb2", "/dev/mmcblk0p1") or the whole disk ("/dev/sdb")
    std::string sFileSystem; // as the probe names it: "vfat", "exfat" or "ntfs"
};

// Finds the volumes of the disk `disk` ("/dev/sdb", "/dev/mmcblk0") that hold FAT, exFAT or
// NTFS: the partitions that its partition table (MBR or GPT) lists, in its order, or the
// disk itself when it has no partition table or one that lists nothing. A partition's
// device is the disk's followed by its number, with a "p" between when the disk's name ends
// in a digit. Returns true with `volumes`, the first the one to mount first; false with
// `why`, the reason in a few words for a message ("its partitions cannot be read
// (Input/output error)"), when the table cannot be read or no volume holds any of those.
// Reads through `platform` only; called with the object's command lock held, from any
// thread. May throw std::bad_alloc.
bool findUsbVolumes(CPlatform& platform, const std::string& disk, std::vector<SUSB_VOLUME>& volumes,
                    std::string& why);
