// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/CBlockDevice.h"
#include "storvane/core/FileSystemTable.h"
#include "storvane/core/Platform.h"
#include "storvane/partitions/BlockDeviceList.h"
#include "storvane/partitions/FixedText.h"
#include "storvane/partitions/GptPartitionTypes.h"
#include "storvane/partitions/PartitionDumpParser.h"
#include "storvane/partitions/RecordList.h"
#include "storvane/vfolder/CPathMap.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace {

const char kDumpPath[] = "/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix/diskpart.txt";

bool beginsWith(const char* text, const char* prefix, size_t length) {
    return std::strncmp(text, prefix, length) == 0;
}

bool isDiscDevice(const char* device) {
    return beginsWith(device, "/dev/cdrom", 10);
}

bool isUsbDevice(const char* device) {
    return beginsWith(device, "/dev/sd", 7);
}

// What discovery does with a partition of the type code `typeId`.
SFileSystem::EDiscovery discoveryOf(const char* typeId) {
    const SFileSystem* fileSystem = fileSystemOfTypeCode(typeId);
    return fileSystem != nullptr ? fileSystem->mbr.eDiscovery : SFileSystem::LEFT_OUT;
}

// The mount point of a fixed partition: the device with its second, third and fourth
// characters replaced by m, n and t (/dev/hda1 gives /mnt/hda1).
std::string mountPointOf(const char* device) {
    std::string mountPoint = device;
    const char replacement[] = {'m', 'n', 't'};
    for (size_t i = 1; i <= 3 && i < mountPoint.size(); ++i) {
        mountPoint[i] = replacement[i - 1];
    }
    return mountPoint;
}

bool equalsIgnoringCase(const std::string& text, const char* lowerCase) {
    if (text.size() != std::strlen(lowerCase)) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerCase[i]) {
            return false;
        }
    }
    return true;
}

// Whether the mounted partition holds a Windows system directory: one of the four names
// the older systems use (an entry of any kind), else a directory of its root named
// "windows" or "winnt" in any letter case ("Windows" since Vista; the NTFS drivers of
// this system look names up with their case).
bool holdsWindows(const std::string& mountPoint) {
    CPlatform& platform = getPlatform();
    for (const char* directory : {"/WINDOWS", "/windows", "/WINNT", "/winnt"}) {
        struct stat status;
        if (platform.stat(mountPoint + directory, status) == 0) {
            return true;
        }
    }
    std::unique_ptr<CDirectoryReader> root = platform.openDirectory(mountPoint);
    if (!root) {
        return false;
    }
    std::string name;
    while (root->next(name)) {
        struct stat status;
        if ((equalsIgnoringCase(name, "windows") || equalsIgnoringCase(name, "winnt")) &&
            root->lstat(name, status) == 0 && S_ISDIR(status.st_mode)) {
            return true;
        }
    }
    return false;
}

// Which disks of the listing are the PC's fixed disks, as the kernel tells them
// (CBlockDevice): each disk is examined once, and a disk whose facts cannot be read, or a
// partition of no disk the kernel lists, is told of in one line. The partitions of every
// other disk (USB disks, cards, loop devices, ...) are left out without a word: whoever
// takes them says what becomes of them.
class CFixedDisks {
public:
    explicit CFixedDisks(CPlatform& platform)
        : m_platform(platform), m_sDisks(readBlockDeviceList(platform)) {}

    bool holds(const char* device) {
        const std::string disk = CBlockDevice::diskOf(device, m_sDisks);
        if (disk.empty()) {
            std::printf("CStorvane::readPartitionDump() %s: the kernel lists no disk of it; left out\n",
                        device);
            return false;
        }
        auto known = m_kinds.find(disk);
        if (known == m_kinds.end()) {
            const CBlockDevice examined = CBlockDevice::examine(m_platform, disk);
            if (examined.kind() == CBlockDevice::UNREADABLE) {
                std::printf("CStorvane::readPartitionDump() %s: %s; its partitions are left out\n",
                            disk.c_str(), examined.problem().c_str());
            }
            known = m_kinds.emplace(disk, examined.kind()).first;
        }
        return known->second == CBlockDevice::FIXED_DISK;
    }

private:
    CPlatform& m_platform;
    const std::string m_sDisks;
    std::map<std::string, CBlockDevice::EKind> m_kinds;
};

} // namespace

int CStorvane::readPartitionDump() {
    const CommandLock command(m_commandMutex);
    CPlatform& platform = getPlatform();
    platform.runCommand(CCommand("fdisk -l > ").add(kDumpPath).inCLocale());
    std::unique_ptr<CLineReader> reader = platform.openTextFile(kDumpPath);
    if (!reader) {
        return -1;
    }
    // The new list is built aside and put in place at once.
    SPARTITION_INFO* fresh = nullptr;
    try {
        CFixedDisks fixedDisks(platform);
        for (const SPARTITION_INFO& parsed :
             parsePartitionDump(*reader, m_bLeaveOutSda ? SDA_LEFT_OUT : SDA_KEPT)) {
            if (!fixedDisks.holds(parsed.szDevice)) {
                continue;
            }
            std::unique_ptr<SPARTITION_INFO> partition(new SPARTITION_INFO(parsed));
            // A GPT disk's partitions have no type code in the listing, only a type name.
            if (partition->szId[0] == '\0') {
                assignGptTypeCode(*partition);
            }
            appendRecord(fresh, partition.release());
        }
    } catch (const std::bad_alloc&) {
        deleteRecords(fresh);
        throw;
    }
    clearPartitionList();
    m_pPartitionList = fresh;
    reader.reset();
    platform.runCommand(CCommand("rm ").add(kDumpPath));
    return 0;
}

void CStorvane::discoverIfUnmapped() {
    unsigned long runsBefore = 0;
    {
        const StateLock lock(m_stateMutex);
        if (m_pMappingList != nullptr) {
            return;
        }
        runsBefore = m_emptyDiscovery.runs();
    }
    // An empty answer holds while no disk came or went and the bound has not passed.
    const std::string blockDevices = blockDevicesNow();
    const long long now = getPlatform().monotonicMicroseconds();
    {
        const StateLock lock(m_stateMutex);
        if (m_pMappingList != nullptr || m_emptyDiscovery.holds(now, blockDevices)) {
            return;
        }
    }
    const CommandLock command(m_commandMutex);
    // A discovery that another thread ended while this one waited answers for this
    // operation too: no operation waits for two.
    if (m_pMappingList == nullptr && m_emptyDiscovery.runs() == runsBefore) {
        scanPartitions();
    }
}

std::string CStorvane::blockDevicesNow() {
    if (m_usbMonitor.isRunning()) {
        const StateLock lock(m_stateMutex);
        if (m_bBlockDevicesScanned) {
            return m_sBlockDevices;
        }
    }
    return readBlockDeviceList(getPlatform());
}

int CStorvane::clearPartitionList() {
    const CommandLock command(m_commandMutex);
    deleteRecords(m_pPartitionList);
    return 0;
}

int CStorvane::scanPartitions() {
    const CommandLock command(m_commandMutex);
    // Discovery mounts: the partitions belong to the process that holds the drives.
    if (!m_drivesClaim.held()) {
        return m_pMappingList != nullptr ? 0 : 1;
    }
    // The disks as they were before the tool ran: one that comes during the run is
    // looked for again.
    const std::string blockDevices = blockDevicesNow();
    if (m_pMappingList != nullptr) {
        unmountPartitions();
    }
    readPartitionDump();

    int letters = 0;
    bool systemFound = false;
    for (const SPARTITION_INFO* p = m_pPartitionList; p != nullptr; p = p->pNext) {
        if (m_bLeaveOutSda && std::strstr(p->szDevice, "sda") != nullptr) {
            continue;
        }
        const SFileSystem::EDiscovery discovery = discoveryOf(p->szId);
        if (discovery == SFileSystem::LISTED) {
            std::unique_ptr<SMOUNT_INFO> record(new SMOUNT_INFO());
            copyToField(record->szDevice, p->szDevice);
            publishMapping(record);
            continue;
        }
        if (discovery != SFileSystem::MOUNTED) {
            continue;
        }
        const std::string mountPoint = mountPointOf(p->szDevice);
        // The record is made first: a partition that cannot be recorded does not stay mounted.
        std::unique_ptr<SMOUNT_INFO> record(new SMOUNT_INFO());
        copyToField(record->szDevice, p->szDevice);
        copyToField(record->szMountPoint, mountPoint);
        if (mountPartition(p->szDevice, mountPoint.c_str(), p->szId) != 0) {
            continue;
        }
        bool recorded = false;
        try {
            // Before the system partition, and past "Z:", a partition is named by its device.
            std::string driveName = p->szDevice;
            if (letters == 0 && !systemFound) {
                if (holdsWindows(mountPoint)) {
                    driveName = "C:";
                    letters = 1;
                    systemFound = true;
                }
            } else if ('C' + letters <= 'Z') {
                driveName = std::string(1, static_cast<char>('C' + letters)) + ":";
                ++letters;
            }
            copyToField(record->szDriveName, driveName);
            recorded = publishMapping(record);
        } catch (const std::bad_alloc&) {
            recorded = false;
        }
        if (!recorded) {
            unmountPartition(record.get(), mountPoint.c_str());
        }
    }
    const bool empty = m_pMappingList == nullptr;
    const long long endedAt = getPlatform().monotonicMicroseconds();
    const StateLock lock(m_stateMutex);
    if (empty) {
        m_emptyDiscovery.remember(endedAt, blockDevices);
    } else {
        m_emptyDiscovery.forget();
    }
    return empty ? 1 : 0;
}

int CStorvane::unmountPartitions() {
    const CommandLock command(m_commandMutex);
    if (m_pMappingList == nullptr) {
        return 0;
    }
    if (m_pPartitionList == nullptr) {
        readPartitionDump();
    }
    SMOUNT_INFO* next = nullptr;
    for (SMOUNT_INFO* r = m_pMappingList; r != nullptr; r = next) {
        next = r->pNext;
        if (!isDiscDevice(r->szDevice)) {
            const size_t length = std::strlen(r->szDevice);
            const SPARTITION_INFO* p = m_pPartitionList;
            while (p != nullptr && !beginsWith(p->szDevice, r->szDevice, length)) {
                p = p->pNext;
            }
            if (p != nullptr && discoveryOf(p->szId) != SFileSystem::LISTED) {
                unmountPartition(r, r->szMountPoint);
            }
        }
        if (!isDiscDevice(r->szDevice) && !isUsbDevice(r->szDevice)) {
            {
                const StateLock lock(m_stateMutex);
                unlinkRecord(m_pMappingList, r);
            }
            delete r;
        }
    }
    return 0;
}
