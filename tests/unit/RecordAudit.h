// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tests/unit/CPathMapProbe.h"
#include "tests/unit/CStorvaneProbe.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Checks over the three places where a mount is published: the mount table list, the
// mapping list and the path map's drive mappings. Call with no operation of the object
// running.
namespace recordaudit {

// A record of the disc or of a USB disk: its mount point, and its device (the path map keeps
// an empty drive name for them instead), tell it from a fixed partition.
inline bool isRemovableMountPoint(const std::string& mountPoint) {
    return mountPoint == "/mnt/cdrom" || mountPoint.compare(0, 8, "/mnt/usb") == 0;
}
inline bool isRemovable(const SMOUNT_INFO& record) {
    const std::string device = record.szDevice;
    return isRemovableMountPoint(record.szMountPoint) &&
           (device == "/dev/cdrom" || device.compare(0, 7, "/dev/sd") == 0);
}
inline bool isRemovable(const std::pair<std::string, std::string>& mapping) {
    return isRemovableMountPoint(mapping.first) && mapping.second.empty();
}

// Every record of the disc or of a USB disk, wherever it is: "mounts /mnt/cdrom",
// "mappings /mnt/usbb", "pathmap /mnt/usbb".
inline std::vector<std::string> removableRecords(CStorvane& object) {
    CStorvaneProbe probe(object);
    std::vector<std::string> found;
    for (const SMOUNT_INFO* r = probe.mountList(); r != nullptr; r = r->pNext) {
        if (isRemovable(*r)) {
            found.push_back(std::string("mounts ") + r->szMountPoint);
        }
    }
    for (const SMOUNT_INFO* r = probe.mappingList(); r != nullptr; r = r->pNext) {
        if (isRemovable(*r)) {
            found.push_back(std::string("mappings ") + r->szMountPoint);
        }
    }
    if (probe.pathMap() != nullptr) {
        for (const auto& mapping : CPathMapProbe::driveMappings(*probe.pathMap())) {
            if (isRemovable(mapping)) {
                found.push_back("pathmap " + mapping.first);
            }
        }
    }
    return found;
}

// What does not hold among the records, one text per fault; empty when all is well.
// - every record's texts end inside their fields;
// - the path map holds no mount path twice;
// - a removable mount is in the mount table list exactly when the path map maps it, at most
//   once in each list, and in the mapping list only when it is in the mount table list;
// - every mapping record's mount path is mapped by the path map;
// - the disc's reference count is not negative, and while it is positive the disc is
//   recorded.
inline std::vector<std::string> inconsistencies(CStorvane& object) {
    CStorvaneProbe probe(object);
    std::vector<std::string> faults;
    std::map<std::string, int> pathMap;                         // every mapping's mount path
    std::map<std::string, int> inMounts, inMappings, inPathMap; // the removable ones
    const auto count = [&](const SMOUNT_INFO* list, std::map<std::string, int>& removable, const char* name) {
        for (const SMOUNT_INFO* r = list; r != nullptr; r = r->pNext) {
            for (const char* field :
                 {r->szDevice, r->szDriveName, r->szMountPoint, r->szFsType, r->szOptions}) {
                if (memchr(field, '\0', sizeof r->szDevice) == nullptr) {
                    faults.push_back(std::string("unterminated field in ") + name);
                }
            }
            if (isRemovable(*r)) {
                ++removable[r->szMountPoint];
            }
        }
    };
    count(probe.mountList(), inMounts, "mounts");
    count(probe.mappingList(), inMappings, "mappings");
    if (probe.pathMap() != nullptr) {
        for (const auto& mapping : CPathMapProbe::driveMappings(*probe.pathMap())) {
            if (++pathMap[mapping.first] == 2) {
                faults.push_back("pathmap maps " + mapping.first + " twice");
            }
            if (isRemovable(mapping)) {
                ++inPathMap[mapping.first];
            }
        }
    }
    std::map<std::string, int> removable = inMounts;
    removable.insert(inMappings.begin(), inMappings.end());
    removable.insert(inPathMap.begin(), inPathMap.end());
    for (const auto& entry : removable) {
        const std::string& m = entry.first;
        if (inMounts[m] > 1 || inMappings[m] > 1) {
            faults.push_back(m + " recorded twice in a list");
        }
        if ((inMounts[m] > 0) != (inPathMap[m] > 0)) {
            faults.push_back(m +
                             (inMounts[m] > 0 ? " in mounts, not in pathmap" : " in pathmap, not in mounts"));
        }
        if (inMappings[m] > 0 && inMounts[m] == 0) {
            faults.push_back(m + " in mappings, not in mounts");
        }
    }
    for (const SMOUNT_INFO* r = probe.mappingList(); r != nullptr; r = r->pNext) {
        if (pathMap.count(r->szMountPoint) == 0) {
            faults.push_back(std::string("mapping ") + r->szMountPoint + " not in pathmap");
        }
    }
    if (probe.cdromRefCount() < 0) {
        faults.push_back("negative disc reference count");
    }
    if (probe.cdromRefCount() > 0 && inMounts["/mnt/cdrom"] == 0) {
        faults.push_back("disc referenced but not recorded");
    }
    return faults;
}

} // namespace recordaudit
