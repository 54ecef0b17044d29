#include "storvane/core/CStorvane.h"

namespace {

// The first record whose field `key` equals `wanted`; `value` receives its field `answer`.
int findInMappings(const SMOUNT_INFO* list, char (SMOUNT_INFO::*key)[100], char (SMOUNT_INFO::*answer)[100],
                   const std::string& wanted, std::string& value) {
    for (const SMOUNT_INFO* record = list; record != nullptr; record = record->pNext) {
        if (wanted == record->*key) {
            value = record->*answer;
            return 0;
        }
    }
    return 1;
}

} // namespace

int CStorvane::getPartitionMappingTable(std::vector<std::string>& mountPaths,
                                        std::vector<std::string>& driveNames) {
    discoverIfUnmapped();
    const StateLock lock(m_stateMutex);
    if (m_pMappingList == nullptr) {
        return 1;
    }
    for (const SMOUNT_INFO* record = m_pMappingList; record != nullptr; record = record->pNext) {
        driveNames.emplace_back(record->szDriveName);
        mountPaths.emplace_back(record->szMountPoint);
    }
    return 0;
}

int CStorvane::findDriveName(const std::string& mountPath, std::string& driveName) {
    discoverIfUnmapped();
    const StateLock lock(m_stateMutex);
    return findInMappings(m_pMappingList, &SMOUNT_INFO::szMountPoint, &SMOUNT_INFO::szDriveName, mountPath,
                          driveName);
}

int CStorvane::findMountPath(const std::string& driveName, std::string& mountPath) {
    discoverIfUnmapped();
    const StateLock lock(m_stateMutex);
    return findInMappings(m_pMappingList, &SMOUNT_INFO::szDriveName, &SMOUNT_INFO::szMountPoint, driveName,
                          mountPath);
}
