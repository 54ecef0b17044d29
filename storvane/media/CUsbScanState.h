// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CBlockDevice.h"
#include "storvane/core/SDEVICE_EVENT.h"
#include "storvane/core/SDISK_MEDIUM.h"

#include <map>
#include <string>
#include <vector>

// What the USB scan keeps of the disks it has seen, so that a scan of an unchanged
// /sys/block costs one directory read: each listed disk's kind, examined once when its name
// appears (again when the kernel announces it added or removed), and its medium, read when
// the disk appears, when the kernel announces a change of it (for a few seconds after, since
// the kernel reads a new card's size only once something opens the disk), at every
// kRereadScans-th scan, and at every scan while the kernel's announcements are not heard
// (everyMedium(): no event source, or events lost). Guarded by the object's USB mutex.
class CUsbScanState {
public:
    // Every this many scans each medium is read again, whatever was announced.
    static const int kRereadScans = 20;
    // How long a disk's medium is read at each scan after the kernel announced a change of it.
    static const long long kWatchMicroseconds = 3000000;

    struct SKnown {
        CBlockDevice::EKind eKind;
        SDISK_MEDIUM medium;
        bool bMediumRead; // medium holds a reading
    };

    // The disk `name` as known, or null when its name is new (or was forgotten).
    SKnown* find(const std::string& name);
    SKnown& add(const std::string& name, CBlockDevice::EKind kind);
    // Forgets the disks whose names are not in `listed` (a scan's names).
    void keepOnly(const std::vector<std::string>& listed);

    // A scan begins at `now`: whether every medium is read in it.
    bool beginScan(long long now);
    // Whether the medium of the disk `name` is read in the scan begun at `now`.
    bool readsMedium(const std::string& name, long long now) const;

    // What the kernel announced, at `now`: the devices' disks are examined again (added or
    // removed) and their media read (kWatchMicroseconds).
    void heard(const std::vector<SDEVICE_EVENT>& events, long long now);
    // Whether the kernel's announcements are heard: while they are not, every scan reads
    // every medium. Not heard until told.
    void setHeard(bool heard) { m_bHeard = heard; }
    // Announcements were lost: every disk is examined again and every medium read at the
    // next scan.
    void lost();

private:
    std::map<std::string, SKnown> m_known;
    std::map<std::string, long long> m_watchedUntil;
    bool m_bHeard = false;
    bool m_bReadAll = true;
    bool m_bReadAllInScan = true;
    int m_nScans = 0;
};
