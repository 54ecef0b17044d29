// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/partitions/FixedText.h"
#include "storvane/partitions/MountTableParser.h"
#include "storvane/partitions/RecordList.h"
#include "storvane/vfolder/CPathMap.h"

#include <cstring>
#include <new>

namespace {

// Keeps the linked lists of mount records and, for drives, the path map in step with them. Records
// are allocated before the state mutex is taken, linked or unlinked under it, and deleted after it
// is released, so the lists are locked only briefly. A function that takes both mutexes takes the
// command mutex first. Publishing adds a mount to the path map before the lists; withdrawing goes
// the other way round.
const char kMountTable[] = "/etc/mtab";

SMOUNT_INFO* newMountRecord(const std::string& device, const std::string& mountPoint,
                            const std::string& fsType, const std::string& options, int dump, int pass) {
    SMOUNT_INFO* record = new SMOUNT_INFO();
    copyToField(record->szDevice, device);
    copyToField(record->szMountPoint, mountPoint);
    copyToField(record->szFsType, fsType);
    copyToField(record->szOptions, options);
    record->nDump = dump;
    record->nPass = pass;
    return record;
}

// Deletes the records of a list that nothing else refers to, including on failure.
struct SDetachedList {
    SMOUNT_INFO* pHead = nullptr;
    // Whoever hands the list on must set pHead to null first, or the records are deleted under
    // their new owner.
    ~SDetachedList() { deleteRecords(pHead); }
};

} // namespace

// Empties the member under the state mutex and passes ownership to the caller, who can then delete
// the records without holding the lock.
SMOUNT_INFO* CStorvane::detachMountList() {
    const StateLock lock(m_stateMutex);
    SMOUNT_INFO* head = m_pMountList;
    m_pMountList = nullptr;
    return head;
}

int CStorvane::readMountTable() {
    const CommandLock command(m_commandMutex);
    const std::unique_ptr<CLineReader> reader = getPlatform().openTextFile(kMountTable);
    if (!reader) {
        // The previous list stays in place when the table cannot be opened.
        return -1;
    }
    // The new list is built aside and put in place at once.
    SDetachedList fresh;
    for (const SMOUNT_INFO& parsed : parseMountTable(*reader)) {
        appendRecord(fresh.pHead, new SMOUNT_INFO(parsed));
    }
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex is
    // released before the old records are deleted.
    SDetachedList old;
    const StateLock lock(m_stateMutex);
    old.pHead = m_pMountList;
    m_pMountList = fresh.pHead;
    // Gives up ownership; otherwise the destructor of `fresh` would delete the list just
    // published.
    fresh.pHead = nullptr;
    return 0;
}

int CStorvane::clearMountList() {
    const CommandLock command(m_commandMutex);
    SMOUNT_INFO* head = detachMountList();
    deleteRecords(head);
    return 0;
}

int CStorvane::addMountRecord(SMOUNT_INFO** list, const std::string& device, const std::string& mountPoint,
                              const std::string& fsType, const std::string& options, int dump, int pass) {
    const CommandLock command(m_commandMutex);
    SMOUNT_INFO* record = newMountRecord(device, mountPoint, fsType, options, dump, pass);
    const StateLock lock(m_stateMutex);
    appendRecord(*list, record);
    return 0;
}

void CStorvane::publishRemovableMount(const std::string& device, const std::string& mountPoint,
                                      const std::string& fsType, const std::string& options) {
    // Everything is allocated first; the path map reports, rather than throws, a mapping
    // it could not add.
    std::unique_ptr<SMOUNT_INFO> mount(newMountRecord(device, mountPoint, fsType, options, 0, 0));
    // A record has a single pNext and can stand in one list only, hence a second copy for the
    // mapping list.
    std::unique_ptr<SMOUNT_INFO> mapping(newMountRecord(device, mountPoint, fsType, options, 0, 0));
    const StateLock lock(m_stateMutex);
    CPathMap& map = pathMap();
    // Asked before adding, because a result of 0 counts as a failure only when the mount point was
    // not mapped already. At the throw below neither list has changed, and both records are freed.
    const bool mapped = map.mapsMountPath(mountPoint);
    if (map.addDriveMapping(mountPoint, "") == 0 && !mapped) {
        throw std::bad_alloc();
    }
    // A null mapping list tells discoverIfUnmapped that discovery may still be due; starting the
    // list with a removable mount would suppress it.
    if (m_pMappingList != nullptr) {
        appendRecord(m_pMappingList, mapping.release());
    }
    appendRecord(m_pMountList, mount.release());
}

// Takes no lock itself, so the list must not change while it runs.
bool CStorvane::hasMountRecord(const std::string& mountPoint) const {
    for (const SMOUNT_INFO* record = m_pMountList; record != nullptr; record = record->pNext) {
        if (mountPoint == record->szMountPoint) {
            return true;
        }
    }
    return false;
}

void CStorvane::withdrawRemovableMount(const std::string& mountPoint) {
    if (m_pMountList != nullptr) {
        removeMountRecord(&m_pMountList, mountPoint);
    }
    if (m_pMappingList != nullptr) {
        removeMountRecord(&m_pMappingList, mountPoint);
    }
    // Locked only after the two removals, since removeMountRecord takes the command mutex and then
    // this one; holding it earlier would reverse that order.
    const StateLock lock(m_stateMutex);
    if (m_pPathMap != nullptr) {
        m_pPathMap->removeDriveMapping(mountPoint);
    }
}

// Takes the record over only on success. On false the caller still owns it, and scanPartitions
// uses it to unmount the partition again.
bool CStorvane::publishMapping(std::unique_ptr<SMOUNT_INFO>& record) {
    try {
        // Copied inside the try, so running out of memory here also ends in false, before anything
        // is published.
        const std::string mountPoint = record->szMountPoint;
        const std::string driveName = record->szDriveName;
        const StateLock lock(m_stateMutex);
        CPathMap& map = pathMap();
        const bool mapped = map.mapsMountPath(mountPoint);
        if (map.addDriveMapping(mountPoint, driveName) == 0 && !mapped) {
            return false;
        }
        appendRecord(m_pMappingList, record.release());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Removes the first record with this mount point and leaves any later duplicate; 0 means removed,
// 1 that none matched.
int CStorvane::removeMountRecord(SMOUNT_INFO** list, const std::string& mountPoint) {
    const CommandLock command(m_commandMutex);
    SMOUNT_INFO* found = nullptr;
    {
        const StateLock lock(m_stateMutex);
        for (SMOUNT_INFO* record = *list; record != nullptr; record = record->pNext) {
            if (mountPoint == record->szMountPoint) {
                unlinkRecord(*list, record);
                found = record;
                break;
            }
        }
    }
    // Runs after the inner scope has released the state mutex; deleting null does nothing.
    delete found;
    return found != nullptr ? 0 : 1;
}
