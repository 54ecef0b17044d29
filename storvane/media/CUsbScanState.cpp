// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/CUsbScanState.h"

#include <algorithm>

namespace {

// The disk of a device the kernel named: a partition's ("sdb1", "mmcblk0p1") is the name
// without its number (and the "p" before it when the disk's name ends in a digit).
std::string diskOfDevice(const SDEVICE_EVENT& event) {
    std::string name = event.sDevName;
    if (event.bDisk) {
        return name;
    }
    const size_t digits = name.find_last_not_of("0123456789");
    if (digits == std::string::npos || digits + 1 == name.size()) {
        return name;
    }
    name.erase(digits + 1);
    if (name.size() > 1 && name.back() == 'p' && name[name.size() - 2] >= '0' &&
        name[name.size() - 2] <= '9') {
        name.pop_back();
    }
    return name;
}

} // namespace

CUsbScanState::SKnown* CUsbScanState::find(const std::string& name) {
    const auto found = m_known.find(name);
    return found == m_known.end() ? nullptr : &found->second;
}

CUsbScanState::SKnown& CUsbScanState::add(const std::string& name, CBlockDevice::EKind kind) {
    SKnown& known = m_known[name];
    known.eKind = kind;
    known.medium = SDISK_MEDIUM();
    known.bMediumRead = false;
    return known;
}

void CUsbScanState::keepOnly(const std::vector<std::string>& listed) {
    for (auto known = m_known.begin(); known != m_known.end();) {
        if (std::find(listed.begin(), listed.end(), known->first) == listed.end()) {
            known = m_known.erase(known);
        } else {
            ++known;
        }
    }
}

bool CUsbScanState::beginScan(long long now) {
    m_bReadAllInScan = !m_bHeard || m_bReadAll || m_nScans % kRereadScans == 0;
    m_bReadAll = false;
    ++m_nScans;
    for (auto watched = m_watchedUntil.begin(); watched != m_watchedUntil.end();) {
        if (watched->second < now) {
            watched = m_watchedUntil.erase(watched);
        } else {
            ++watched;
        }
    }
    return m_bReadAllInScan;
}

bool CUsbScanState::readsMedium(const std::string& name, long long now) const {
    if (m_bReadAllInScan) {
        return true;
    }
    const auto watched = m_watchedUntil.find(name);
    return watched != m_watchedUntil.end() && watched->second >= now;
}

void CUsbScanState::heard(const std::vector<SDEVICE_EVENT>& events, long long now) {
    for (const SDEVICE_EVENT& event : events) {
        const std::string disk = diskOfDevice(event);
        if (event.bDisk && (event.sAction == "add" || event.sAction == "remove")) {
            m_known.erase(disk);
        }
        m_watchedUntil[disk] = now + kWatchMicroseconds;
    }
}

void CUsbScanState::lost() {
    m_known.clear();
    m_bReadAll = true;
}
