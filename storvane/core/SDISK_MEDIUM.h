// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"

#include <string>

// The medium in a disk as the kernel tells it now: /sys/block/NAME/size, its size in 512-byte
// sectors (0 for a card reader or a drive without its medium), and /sys/block/NAME/diskseq, the
// number the kernel gives the disk anew whenever it sees its medium change (kernels from 5.15;
// the same size on another card is told by it). Two small reads, no probe, no open of the
// disk; -1 for a value that cannot be read. A value type; read on any thread.
struct SDISK_MEDIUM {
    long long llSectors = -1;
    long long llDiskSeq = -1;

    // Whether a medium is in: a size that cannot be read counts as one, as for the sticks of
    // old, which always hold theirs.
    bool present() const { return llSectors != 0; }
    // Whether `other`, read later, is another medium than this one: its size or its sequence
    // number differs, where both readings have them.
    bool replacedBy(const SDISK_MEDIUM& other) const;

    static SDISK_MEDIUM read(CPlatform& platform, const std::string& name);
};
