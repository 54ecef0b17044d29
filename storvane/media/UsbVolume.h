// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"

#include <string>

// A file system on a USB disk that the library can mount: FAT, exFAT or NTFS.
struct SUSB_VOLUME {
    std::string sDevice;     // the partition ("/dev/sdb2") or the whole disk ("/dev/sdb")
    std::string sFileSystem; // as the probe names it: "vfat", "exfat" or "ntfs"
};

// Finds the first volume of the USB disk `disk` ("/dev/sdb") that holds FAT, exFAT or
// NTFS: the partitions that its partition table (MBR or GPT) lists, in its order, or the
// disk itself when it has no partition table or one that lists nothing. Returns true with
// `volume`; false with `why`, the reason in a few words for a message ("its partitions
// cannot be read (Input/output error)"), when the table cannot be read or no volume holds
// any of those. Reads through `platform` only; called with the object's command lock held,
// from any thread. May throw std::bad_alloc.
bool findUsbVolume(CPlatform& platform, const std::string& disk, SUSB_VOLUME& volume, std::string& why);
