#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/partitions/FixedText.h"
#include "storvane/partitions/MountTableParser.h"
#include "storvane/partitions/RecordList.h"

#include <cstring>

namespace {

const char kMountTable[] = "/etc/mtab";

} // namespace

int CStorvane::readMountTable() {
    const StateLock lock(m_stateMutex);
    const std::unique_ptr<CLineReader> reader = getPlatform().openTextFile(kMountTable);
    if (!reader) {
        return -1;
    }
    clearMountList();
    for (const SMOUNT_INFO& parsed : parseMountTable(*reader)) {
        appendRecord(m_pMountList, new SMOUNT_INFO(parsed));
    }
    return 0;
}

int CStorvane::clearMountList() {
    const StateLock lock(m_stateMutex);
    deleteRecords(m_pMountList);
    return 0;
}

int CStorvane::addMountRecord(SMOUNT_INFO** list, const std::string& device, const std::string& mountPoint,
                              const std::string& fsType, const std::string& options, int dump, int pass) {
    const StateLock lock(m_stateMutex);
    SMOUNT_INFO* record = new SMOUNT_INFO();
    copyToField(record->szDevice, device);
    copyToField(record->szMountPoint, mountPoint);
    copyToField(record->szFsType, fsType);
    copyToField(record->szOptions, options);
    record->nDump = dump;
    record->nPass = pass;
    appendRecord(*list, record);
    return 0;
}

int CStorvane::removeMountRecord(SMOUNT_INFO** list, const std::string& mountPoint) {
    const StateLock lock(m_stateMutex);
    for (SMOUNT_INFO* record = *list; record != nullptr; record = record->pNext) {
        if (mountPoint == record->szMountPoint) {
            unlinkRecord(*list, record);
            delete record;
            return 0;
        }
    }
    return 1;
}
