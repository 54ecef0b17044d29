// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/CBlockDevice.h"
#include "storvane/core/FileSystemTable.h"
#include "storvane/core/MountOptions.h"
#include "storvane/core/Platform.h"
#include "storvane/core/SDISK_MEDIUM.h"
#include "storvane/media/CUsbScanState.h"
#include "storvane/media/UsbSlotNames.h"
#include "storvane/media/UsbVolume.h"
#include "storvane/partitions/BlockDeviceList.h"
#include "storvane/partitions/MountReadBack.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

namespace {

// Holds the object's USB mutex for a whole scan, mount or unmount.
class CUsbMutexLock {
public:
    explicit CUsbMutexLock(pthread_mutex_t& mutex) : m_mutex(mutex) { pthread_mutex_lock(&m_mutex); }
    ~CUsbMutexLock() { pthread_mutex_unlock(&m_mutex); }
    CUsbMutexLock(const CUsbMutexLock&) = delete;
    CUsbMutexLock& operator=(const CUsbMutexLock&) = delete;

private:
    pthread_mutex_t& m_mutex;
};

// Whether the medium of the disk `name` is gone from the machine: the kernel lists no disk
// of its name (a stick pulled, a card out of the PC's slot), or lists it empty (a card out
// of a reader).
bool mediumHasLeft(CPlatform& platform, const std::string& name) {
    struct stat status;
    if (platform.lstat("/sys/block/" + name, status) != 0) {
        return errno == ENOENT;
    }
    return !SDISK_MEDIUM::read(platform, name).present();
}

// A disk that a scan takes, with its medium as read then.
struct SDiskSeen {
    int nIndex;
    SDISK_MEDIUM medium;
};

const char kMountWho[] = "CStorvane::mountUsbDevice()";

// The mode a USB mount's record begins with: the kernel's.
std::string modeOf(const SMOUNT_OUTCOME& outcome) {
    return outcome.bReadOnly ? "ro" : "rw";
}

CCommand mountPointCommand(const char* tool, const std::string& mountPoint) {
    return CCommand(tool).add(" ").arg(mountPoint).add(" &> /dev/null");
}

// Makes `mountPoint` when it is not there: true when it was made.
bool makeMountPoint(CPlatform& platform, const std::string& mountPoint) {
    struct stat status;
    if (platform.lstat(mountPoint, status) == 0) {
        return false;
    }
    platform.runCommand(mountPointCommand("mkdir", mountPoint));
    return true;
}

} // namespace

SUSB_SLOT* CStorvane::findUsbSlot(int index) {
    for (SUSB_SLOT& slot : m_vecUsbSlots) {
        if (slot.nIndex == index) {
            return &slot;
        }
    }
    return nullptr;
}

bool CStorvane::disksChanged(const std::string& blockDevices) {
    const StateLock lock(m_stateMutex);
    return !m_bBlockDevicesScanned || blockDevices != m_sBlockDevices;
}

// Running out of memory reports no change; the next scan sees it again.
bool CStorvane::scanUsbDevices() try {
    const CUsbMutexLock usbLock(m_mutex);
    // The directory is read first, the slots then brought up to date in one step.
    std::vector<SDiskSeen> disks;
    // The PC's SD slots that hold a card.
    std::vector<int> cards;
    // Every disk's name, fixed disks too, for discovery to see whether one came or went.
    std::vector<std::string> names;
    bool sdaSeen = false;
    CPlatform& platform = getPlatform();
    if (!m_pUsbScan) {
        m_pUsbScan.reset(new CUsbScanState);
    }
    CUsbScanState& state = *m_pUsbScan;
    const long long now = platform.monotonicMicroseconds();
    state.beginScan(now);
    // A disk is examined when its name appears; one whose facts cannot be read yet is
    // examined again at the next scan.
    const auto kindOf = [&](const std::string& name) {
        const CUsbScanState::SKnown* found = state.find(name);
        if (found != nullptr) {
            return found->eKind;
        }
        const CBlockDevice::EKind kind = CBlockDevice::examine(platform, name).kind();
        if (kind != CBlockDevice::UNREADABLE) {
            state.add(name, kind);
        }
        return kind;
    };
    const auto mediumOf = [&](const std::string& name) {
        CUsbScanState::SKnown* disk = state.find(name);
        if (disk == nullptr) {
            return SDISK_MEDIUM::read(platform, name);
        }
        if (!disk->bMediumRead || state.readsMedium(name, now)) {
            disk->medium = SDISK_MEDIUM::read(platform, name);
            disk->bMediumRead = true;
        }
        return disk->medium;
    };
    {
        const std::unique_ptr<CDirectoryReader> directory = platform.openDirectory("/sys/block");
        if (!directory) {
            std::printf("Can't open /sys/block\n");
            return false;
        }
        std::string name;
        while (directory->next(name)) {
            if (name == "." || name == "..") {
                continue;
            }
            names.push_back(name);
            int index = 0;
            // The kernel lists an SD slot's disk while a card is in it; an eMMC system disk
            // is fixed, not a card.
            if (cardSlotOf(name, index)) {
                if (kindOf(name) == CBlockDevice::CARD) {
                    cards.push_back(index);
                }
                continue;
            }
            const bool slotted = usbSlotOf(name, index);
            // A disk named sda is a USB disk only when the host's setting leaves no disk
            // named sda out; it is looked at only when the disks changed (below).
            if (slotted && index == 0 && m_bLeaveOutSda) {
                sdaSeen = true;
                continue;
            }
            // Only a disk that the kernel attaches through USB is a USB disk, however it is named.
            if (!CBlockDevice::canBeUsbDisk(name) || kindOf(name) != CBlockDevice::USB_DISK) {
                continue;
            }
            if (slotted) {
                // A card reader is listed with or without its card: the size tells.
                disks.push_back(SDiskSeen{index, mediumOf(name)});
            } else if (m_toldUnslottedDisks.insert(name).second) {
                std::printf("CStorvane::scanUsbDevices() %s: a USB disk without a slot of its own (sdb to "
                            "sdz) is left out\n",
                            name.c_str());
            }
        }
    }
    // The PC's SD slots share /mnt/sdcard: one card at a time.
    const int card = cardSlotToTake(cards);
    for (const int slot : cards) {
        const std::string name = slotDiskName(slot);
        if (slot == card) {
            disks.push_back(SDiskSeen{slot, mediumOf(name)});
        } else if (m_toldUnslottedDisks.insert(name).second) {
            std::printf("CStorvane::scanUsbDevices() %s: an SD card is left out while /mnt/sdcard holds "
                        "another one\n",
                        name.c_str());
        }
    }
    state.keepOnly(names);
    std::string blockDevices = blockDeviceList(std::move(names));
    // A USB disk named sda (a stick in a PC whose only disk is NVMe) that the setting
    // leaves out is told of once; sda is looked at only when the disks changed.
    if (sdaSeen && !m_bToldOfLeftOutSda && disksChanged(blockDevices) &&
        CBlockDevice::examine(platform, "sda").kind() == CBlockDevice::USB_DISK) {
        std::printf("CStorvane::scanUsbDevices() sda: a USB disk named sda is left out; the setting "
                    "LinZentrova_SKIPSDA 0 makes it a USB drive\n");
        m_bToldOfLeftOutSda = true;
    }
    const StateLock lock(m_stateMutex);
    m_sBlockDevices.swap(blockDevices);
    m_bBlockDevicesScanned = true;
    // Room first: the table then changes without allocating.
    m_vecUsbSlots.reserve(m_vecUsbSlots.size() + disks.size());
    bool changed = false;
    for (SUSB_SLOT& slot : m_vecUsbSlots) {
        slot.bSeen = !slot.bPresent;
    }
    for (const SDiskSeen& seen : disks) {
        SUSB_SLOT* slot = findUsbSlot(seen.nIndex);
        if (slot == nullptr) {
            // A disk listed without its medium (an empty card reader) is no disk for the
            // host until a card goes in.
            SUSB_SLOT arrived;
            arrived.nIndex = seen.nIndex;
            arrived.bPresent = seen.medium.present();
            arrived.bChanged = arrived.bPresent;
            arrived.bSeen = true;
            arrived.medium = seen.medium;
            m_vecUsbSlots.push_back(arrived);
            changed = changed || arrived.bPresent;
            continue;
        }
        slot->bSeen = true;
        if (!slot->bPresent) {
            if (seen.medium.present()) {
                slot->bPresent = true;
                slot->bChanged = true;
                slot->bMounted = false;
                slot->medium = seen.medium;
                changed = true;
            }
        } else if (!seen.medium.present()) {
            // The card left the reader: for the host, the stick was pulled.
            slot->bPresent = false;
            slot->bChanged = true;
            changed = true;
        } else if (slot->medium.replacedBy(seen.medium)) {
            // Another card in its place, between two scans: pulled and plugged. A disk
            // that did not mount is tried again only then.
            slot->bReplaced = true;
            slot->bChanged = true;
            slot->medium = seen.medium;
            changed = true;
        } else {
            // A value that could not be read before is kept once it can.
            if (slot->medium.llSectors < 0) {
                slot->medium.llSectors = seen.medium.llSectors;
            }
            if (slot->medium.llDiskSeq < 0) {
                slot->medium.llDiskSeq = seen.medium.llDiskSeq;
            }
        }
    }
    for (SUSB_SLOT& slot : m_vecUsbSlots) {
        if (!slot.bSeen) {
            slot.bPresent = false;
            slot.bChanged = true;
            changed = true;
        }
    }
    return changed;
} catch (const std::bad_alloc&) {
    return false;
}

int CStorvane::cardSlotToTake(const std::vector<int>& cards) {
    if (cards.empty()) {
        return -1;
    }
    // The card that has /mnt/sdcard keeps it while it is in; one that left gives it up
    // once its departure is acted on, at the next scan; else the first slot's card takes it.
    const StateLock lock(m_stateMutex);
    for (const SUSB_SLOT& slot : m_vecUsbSlots) {
        if (isCardSlot(slot.nIndex) && slot.bPresent) {
            return std::find(cards.begin(), cards.end(), slot.nIndex) != cards.end() ? slot.nIndex : -1;
        }
    }
    return *std::min_element(cards.begin(), cards.end());
}

// Running out of memory gives 1, with the disk not left mounted.
int CStorvane::mountUsbDevice(int index) try {
    if (!isUsbSlotIndex(index)) {
        return 1 << 8;
    }
    const CUsbMutexLock usbLock(m_mutex);
    const CommandLock command(m_commandMutex);
    if (!m_drivesClaim.held()) {
        return CDrivesClaim::kRefusedStatus;
    }
    CPlatform& platform = getPlatform();
    const std::string mountPoint = slotMountPoint(index, 1);
    const bool made = makeMountPoint(platform, mountPoint);
    std::string device = "/dev/" + slotDiskName(index);
    std::string fileSystem = "vfat";
    std::string options;
    // A card of the PC's slot has no mounts of the appliance's to try: 32 is mount's failure.
    int result = 32 << 8;
    if (!isCardSlot(index)) {
        // The appliance's two mounts: FAT on the whole disk, else on its first partition.
        const std::string option = getMountCharsetOption();
        const char* removable = m_fileSystemDrivers.removableMediaOption();
        const auto mountVfat = [&](const std::string& volume) {
            return runMount(platform,
                            CCommand("mount ")
                                .add(option.c_str())
                                .add(" ")
                                .add(removable)
                                .add("-t vfat ")
                                .arg(volume)
                                .add(" ")
                                .arg(mountPoint)
                                .add(" &> /dev/null"),
                            kMountWho, volume, mountPoint, true);
        };
        SMOUNT_OUTCOME outcome = mountVfat(device);
        if (outcome.nStatus != 0) {
            device += "1";
            outcome = mountVfat(device);
        }
        result = outcome.nStatus;
        // The record tells the mode the kernel gave: read-only for a write-protected stick.
        options = modeOf(outcome) + option;
    }
    if (result != 0) {
        result = mountOtherUsbVolume(index, device, fileSystem, options, result);
        if (result != 0) {
            // A mount point made for a disk that does not mount does not stay.
            if (made) {
                platform.runCommand(mountPointCommand("rmdir", mountPoint));
            }
            return result;
        }
    }
    try {
        discoverIfUnmapped();
        if (m_pMountList == nullptr) {
            readMountTable();
        }
        publishRemovableMount(device, mountPoint, fileSystem, options);
    } catch (const std::bad_alloc&) {
        // A disk that cannot be recorded does not stay mounted.
        platform.runCommand(mountPointCommand("umount", mountPoint));
        throw;
    }
    mountFurtherUsbVolumes(index, device);
    const StateLock lock(m_stateMutex);
    SUSB_SLOT* slot = findUsbSlot(index);
    if (slot != nullptr) {
        slot->bMounted = true;
    }
    return 0;
} catch (const std::bad_alloc&) {
    return 1;
}

// A disk that the appliance's vfat mounts do not take (an exFAT stick, an NTFS disk, a GPT
// disk whose first partition is reserved), and a card of the PC's slot, is mounted at its
// place from the first of its volumes that holds FAT, exFAT or NTFS, with that file system's
// driver. Returns the mount's status, or `failed` (the last vfat mount's) after one line when
// there is nothing more to try.
int CStorvane::mountOtherUsbVolume(int index, std::string& device, std::string& fileSystem,
                                   std::string& options, int failed) {
    const std::string disk = "/dev/" + slotDiskName(index);
    std::vector<SUSB_VOLUME> volumes;
    std::string why;
    if (!findUsbVolumes(getPlatform(), disk, volumes, why)) {
        std::printf("CStorvane::mountUsbDevice() %s: %s; not mounted\n", disk.c_str(), why.c_str());
        return failed;
    }
    const SUSB_VOLUME& volume = volumes.front();
    // FAT on the disk itself or on its first partition is what the vfat mounts tried.
    if (!isCardSlot(index) && volume.sFileSystem == "vfat" &&
        (volume.sDevice == disk || volume.sDevice == disk + "1")) {
        std::printf("CStorvane::mountUsbDevice() %s: its FAT file system does not mount; not mounted\n",
                    volume.sDevice.c_str());
        return failed;
    }
    return mountUsbVolume(volume, slotMountPoint(index, 1), device, fileSystem, options);
}

int CStorvane::mountUsbVolume(const SUSB_VOLUME& volume, const std::string& mountPoint, std::string& device,
                              std::string& fileSystem, std::string& options) {
    CPlatform& platform = getPlatform();
    const SFileSystem& held = *fileSystemOfProbeType(volume.sFileSystem);
    const SFileSystemDriver& driver = *m_fileSystemDrivers.driverOf(held);
    const SMOUNT_OUTCOME outcome = runMount(platform,
                                            CCommand("mount ")
                                                .add(driver.szRemovableTypeOption)
                                                .add(driver.szCharsetOption)
                                                .add(driver.szOwnerOption)
                                                .add(m_fileSystemDrivers.removableMediaOption(driver))
                                                .arg(volume.sDevice)
                                                .add(" ")
                                                .arg(mountPoint)
                                                .add(" &> /dev/null"),
                                            kMountWho, volume.sDevice, mountPoint, true);
    int result = outcome.nStatus;
    if (result != 0) {
        std::printf("CStorvane::mountUsbDevice() %s: its %s file system does not mount; not mounted\n",
                    volume.sDevice.c_str(), held.szName);
        return result;
    }
    // A FUSE driver does not pass nosymfollow on: the mount is given it afterwards, or
    // does not stay.
    if (m_fileSystemDrivers.remountsAgainstLinks(driver)) {
        result = platform.runCommand(CCommand(kNoLinksRemount).arg(mountPoint).add(" &> /dev/null"));
        if (result != 0) {
            platform.runCommand(mountPointCommand("umount", mountPoint));
            std::printf("CStorvane::mountUsbDevice() %s: its %s mount cannot be kept from following symbolic "
                        "links; not mounted\n",
                        volume.sDevice.c_str(), held.szName);
            return result;
        }
    }
    device = volume.sDevice;
    fileSystem = held.mounting.szRecordType;
    options = modeOf(outcome) + driver.szCharsetOption;
    return 0;
}

int CStorvane::mountFurtherUsbVolumes(int index, const std::string& first) {
    CPlatform& platform = getPlatform();
    const std::string disk = "/dev/" + slotDiskName(index);
    std::vector<SUSB_VOLUME> volumes;
    std::string why;
    // A file system on the whole disk is its only volume; a table that cannot be read now
    // leaves the first volume alone.
    if (first == disk || !findUsbVolumes(platform, disk, volumes, why)) {
        return 0;
    }
    int mounted = 0;
    for (const SUSB_VOLUME& volume : volumes) {
        if (volume.sDevice == first || volume.sDevice == disk) {
            continue;
        }
        const std::string mountPoint = slotMountPoint(index, mounted + 2);
        const bool made = makeMountPoint(platform, mountPoint);
        std::string device;
        std::string fileSystem;
        std::string options;
        if (mountUsbVolume(volume, mountPoint, device, fileSystem, options) != 0) {
            if (made) {
                platform.runCommand(mountPointCommand("rmdir", mountPoint));
            }
            continue;
        }
        try {
            publishRemovableMount(device, mountPoint, fileSystem, options);
        } catch (const std::bad_alloc&) {
            // A volume that cannot be recorded does not stay mounted; those before it do.
            platform.runCommand(mountPointCommand("umount", mountPoint));
            if (made) {
                platform.runCommand(mountPointCommand("rmdir", mountPoint));
            }
            return mounted;
        }
        ++mounted;
    }
    return mounted;
}

// Running out of memory gives 1; what was done stays done.
int CStorvane::unmountUsbDevice(int index) try {
    if (!isUsbSlotIndex(index)) {
        return 1 << 8;
    }
    const CUsbMutexLock usbLock(m_mutex);
    const CommandLock command(m_commandMutex);
    if (!m_drivesClaim.held()) {
        return CDrivesClaim::kRefusedStatus;
    }
    CPlatform& platform = getPlatform();
    const std::string disk = slotDiskName(index);
    // The further volumes are the records beside the first, numbered without gaps.
    int volumes = 1;
    // A card that another one replaced has left, though its reader still holds a medium.
    bool replaced = false;
    {
        const StateLock lock(m_stateMutex);
        while (hasMountRecord(slotMountPoint(index, volumes + 1))) {
            ++volumes;
        }
        const SUSB_SLOT* slot = findUsbSlot(index);
        replaced = slot != nullptr && slot->bReplaced;
    }
    // The further volumes first, the first last: its status is the answer.
    for (int volume = volumes; volume >= 1; --volume) {
        const CCommand unmount = mountPointCommand("umount", slotMountPoint(index, volume));
        if (platform.runCommand(unmount) != 0 && platform.runCommand(unmount) != 0 &&
            (replaced || mediumHasLeft(platform, disk))) {
            // A disk pulled while a file on it is open: its mount is detached now and ends
            // when the last file closes, so that nothing of it stays and the letter is free.
            // A disk that is still there and busy stays mounted.
            platform.runCommand(
                CCommand("umount -l ").arg(slotMountPoint(index, volume)).add(" &> /dev/null"));
        }
    }
    {
        const StateLock lock(m_stateMutex);
        SUSB_SLOT* slot = findUsbSlot(index);
        if (slot != nullptr) {
            slot->bPresent = false;
        }
    }
    int result = 0;
    for (int volume = volumes; volume >= 1; --volume) {
        const std::string mountPoint = slotMountPoint(index, volume);
        result = platform.runCommand(mountPointCommand("rmdir", mountPoint));
        withdrawRemovableMount(mountPoint);
    }
    return result;
} catch (const std::bad_alloc&) {
    return 1;
}

void CStorvane::forgetUsbDisks() {
    const CUsbMutexLock usbLock(m_mutex);
    m_pUsbScan.reset();
}

void CStorvane::noteDeviceEvents(CDeviceEvents::EWait outcome, const std::vector<SDEVICE_EVENT>& events) {
    const CUsbMutexLock usbLock(m_mutex);
    if (!m_pUsbScan) {
        m_pUsbScan.reset(new CUsbScanState);
    }
    CUsbScanState& state = *m_pUsbScan;
    switch (outcome) {
    case CDeviceEvents::TIMED_OUT:
        state.setHeard(true);
        break;
    case CDeviceEvents::EVENTS:
        state.setHeard(true);
        state.heard(events, getPlatform().monotonicMicroseconds());
        break;
    case CDeviceEvents::LOST:
        state.setHeard(true);
        state.lost();
        break;
    case CDeviceEvents::FAILED:
        state.setHeard(false);
        break;
    }
}

void CStorvane::removeUsbMountPoint(int index) {
    const CUsbMutexLock usbLock(m_mutex);
    const CommandLock command(m_commandMutex);
    if (!m_drivesClaim.held()) {
        return;
    }
    CPlatform& platform = getPlatform();
    const std::string mountPoint = slotMountPoint(index, 1);
    struct stat status;
    if (platform.lstat(mountPoint, status) == 0) {
        platform.runCommand(mountPointCommand("rmdir", mountPoint));
    }
}

bool CStorvane::hasUsbSlot(char letter) {
    if (letter < 'a' || letter > 'z') {
        return false;
    }
    const StateLock lock(m_stateMutex);
    return findUsbSlot(letter - 'a') != nullptr;
}
