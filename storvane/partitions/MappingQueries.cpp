// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include <new>

namespace {

// The first record whose field `key` equals `wanted`; `value` receives its field `answer`.
int findInMappings(const SMOUNT_INFO* list, char (SMOUNT_INFO::*key)[100], char (SMOUNT_INFO::*answer)[100],
                   const std::string& wanted, std::string& value) {
    // Walks the live list, so the caller holds m_stateMutex until the answer is copied out. With
    // duplicates the earliest record wins, and without a match `value` keeps what it had.
    for (const SMOUNT_INFO* record = list; record != nullptr; record = record->pNext) {
        if (wanted == record->*key) {
            value = record->*answer;
            return 0;
        }
    }
    return 1;
}

} // namespace

// Running out of memory gives 1 and leaves the vectors as they were.
int CStorvane::getPartitionMappingTable(std::vector<std::string>& mountPaths,
                                        std::vector<std::string>& driveNames) {
    // The callers' vectors may already hold entries; these sizes mark where the new ones start.
    const size_t pathsBefore = mountPaths.size();
    const size_t namesBefore = driveNames.size();
    try {
        // Runs before the state lock is taken, because it takes the command lock and then the
        // state lock itself.
        discoverIfUnmapped();
        const StateLock lock(m_stateMutex);
        if (m_pMappingList == nullptr) {
            return 1;
        }
        for (const SMOUNT_INFO* record = m_pMappingList; record != nullptr; record = record->pNext) {
            // A removable mount is recorded without a drive name, so its entry here is an empty
            // string.
            driveNames.emplace_back(record->szDriveName);
            mountPaths.emplace_back(record->szMountPoint);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        // Either vector may have grown further than the other when memory ran out; shrinking both
        // drops the partial entries and keeps the pairs aligned.
        mountPaths.resize(pathsBefore);
        driveNames.resize(namesBefore);
        return 1;
    }
}

int CStorvane::findDriveName(const std::string& mountPath, std::string& driveName) try {
    discoverIfUnmapped();
    const StateLock lock(m_stateMutex);
    return findInMappings(m_pMappingList, &SMOUNT_INFO::szMountPoint, &SMOUNT_INFO::szDriveName, mountPath,
                          driveName);
} catch (const std::bad_alloc&) {
    return 1;
}

int CStorvane::findMountPath(const std::string& driveName, std::string& mountPath) try {
    discoverIfUnmapped();
    const StateLock lock(m_stateMutex);
    return findInMappings(m_pMappingList, &SMOUNT_INFO::szDriveName, &SMOUNT_INFO::szMountPoint, driveName,
                          mountPath);
} catch (const std::bad_alloc&) {
    return 1;
}
