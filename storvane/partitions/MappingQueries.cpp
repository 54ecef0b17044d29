#include "storvane/core/CStorvane.h"

int CStorvane::getPartitionMappingTable(std::vector<std::string>& mountPaths,
                                        std::vector<std::string>& driveNames) {
    if (m_pMappingList == nullptr) {
        return 1;
    }
    try {
        for (const SMOUNT_INFO* p = m_pMappingList; p != nullptr; p = p->pNext) {
            driveNames.emplace_back(p->szDriveName);
            mountPaths.emplace_back(p->szMountPoint);
        }
    } catch (...) {
        return 1;
    }
    return 0;
}
