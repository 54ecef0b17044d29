// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CStorvane.h"
#include "tests/fakes/CFakePlatform.h"
#include "tests/fakes/SysBlock.h"
#include "tests/fuzz/targets/FuzzCheck.h"
#include "tests/host/FakeHost.h"
#include "tests/unit/CStorvaneProbe.h"
#include "tests/unit/RecordAudit.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The input is a series of "/sys/block" listings, one name a line, an empty line between two
// listings. Each name links below a USB bus, or, when its line begins with "#" (not part of
// the name), below a SATA port. An object scans each listing in turn, mounts the disks that
// arrived and unmounts those that left, as the USB monitor does, and at the end unmounts
// what is left.
//
// Only a letter from b to z may become a slot, each at most once, and "sda" never; every
// command names a disk only as /dev/sd<letter>, /dev/sd<letter>1 or /mnt/usb<letter>,
// however strange the names; the records agree throughout and none is left at the end.
namespace sysblockfuzz {

const size_t kMaxListings = 16;
const size_t kMaxNames = 64;

inline bool isDiskWord(const std::string& word) {
    for (const std::string prefix : {"/dev/sd", "/mnt/usb"}) {
        if (word.compare(0, prefix.size(), prefix) == 0) {
            const std::string rest = word.substr(prefix.size());
            const bool letter = !rest.empty() && rest[0] >= 'b' && rest[0] <= 'z';
            return letter &&
                   (rest.size() == 1 || (prefix == "/dev/sd" && rest == std::string(1, rest[0]) + "1"));
        }
    }
    return false;
}

inline void checkSlots(CStorvane& object) {
    CStorvaneProbe probe(object);
    std::vector<int> indexes;
    for (const SUSB_SLOT& slot : probe.usbSlots()) {
        FUZZ_CHECK(slot.nIndex >= 1 && slot.nIndex <= 25);
        indexes.push_back(slot.nIndex);
    }
    std::sort(indexes.begin(), indexes.end());
    FUZZ_CHECK(std::adjacent_find(indexes.begin(), indexes.end()) == indexes.end());
    FUZZ_CHECK(!object.hasUsbSlot('a'));
    FUZZ_CHECK(recordaudit::inconsistencies(object).empty());
}

// What the USB monitor does after a scan that saw a change.
inline void actOnChanges(CStorvane& object) {
    const std::vector<SUSB_SLOT> slots = CStorvaneProbe(object).usbSlots();
    for (const SUSB_SLOT& slot : slots) {
        if (slot.bPresent && !slot.bMounted) {
            object.mountUsbDevice(slot.nIndex);
        } else if (!slot.bPresent && slot.bMounted) {
            object.unmountUsbDevice(slot.nIndex);
        }
    }
}

} // namespace sysblockfuzz

inline int fuzzSysBlock(const uint8_t* data, size_t size) {
    using namespace sysblockfuzz;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::vector<std::string>> listings(1);
    for (size_t start = 0; start < text.size() && listings.size() <= kMaxListings;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string name = text.substr(start, end - start);
        start = end + 1;
        if (name.empty()) {
            listings.emplace_back();
        } else if (listings.back().size() < kMaxNames) {
            listings.back().push_back(name);
        }
    }
    // name -> whether it is on SATA; the last line that names it decides.
    std::map<std::string, bool> fixed;
    for (std::vector<std::string>& names : listings) {
        for (std::string& name : names) {
            const bool sata = name[0] == '#';
            name.erase(0, sata ? 1 : 0);
            fixed[name] = sata;
        }
    }

    fakehost::reset();
    CFakePlatform platform;
    const CPlatformScope scope(platform);
    platform.addDirectory("/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix");
    platform.onCommand("fdisk -l", CFakePlatform::SCommandResult{0, "/dev/hda1 1 2 3 83 Linux\n"});
    platform.addFile("/etc/mtab", "/dev/hda1 / ext3 rw 0 0\n");
    platform.addDirectory("/sys/block");
    for (const auto& disk : fixed) {
        sysblock::addDisk(platform, disk.first,
                          disk.second ? sysblock::ataTarget(disk.first) : sysblock::usbTarget(disk.first));
    }
    {
        CStorvane object;
        for (const std::vector<std::string>& names : listings) {
            platform.setDirectoryListing("/sys/block", names);
            if (object.scanUsbDevices()) {
                actOnChanges(object);
            }
            checkSlots(object);
        }
        for (const SUSB_SLOT& slot : std::vector<SUSB_SLOT>(CStorvaneProbe(object).usbSlots())) {
            if (slot.bPresent || slot.bMounted) {
                object.unmountUsbDevice(slot.nIndex);
            }
        }
        FUZZ_CHECK(recordaudit::removableRecords(object).empty());
    }
    for (const CCommand& command : platform.commands()) {
        for (const CCommand::SWord& word : command.arguments()) {
            FUZZ_CHECK(word.bFixed || isDiskWord(word.sText));
        }
    }
    return 0;
}
