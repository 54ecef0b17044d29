// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/CBlockDevice.h"
#include "storvane/core/FileSystemTable.h"
#include "storvane/core/MountOptions.h"
#include "storvane/core/Platform.h"
#include "storvane/media/UsbVolume.h"
#include "storvane/partitions/BlockDeviceList.h"
#include "storvane/partitions/MountReadBack.h"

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

// The slot of a disk by its whole name: "sd" and one lower-case letter, whose distance from
// 'a' is the slot's index. The kernel's 27th disk and those after it (sdaa, sdab, ...) have
// no slot: its mount point and its device would be another disk's.
bool slotIndexOf(const std::string& name, int& index) {
    if (name.size() != 3 || name.compare(0, 2, "sd") != 0 || name[2] < 'a' || name[2] > 'z') {
        return false;
    }
    index = name[2] - 'a';
    return true;
}

// Whether the USB disk of `letter` is gone from the machine: the kernel lists no disk of
// its name.
bool diskHasLeft(CPlatform& platform, const std::string& letter) {
    struct stat status;
    return platform.lstat("/sys/block/sd" + letter, status) != 0 && errno == ENOENT;
}

std::string letterOf(int index) {
    return std::string(1, static_cast<char>('a' + index));
}

const char kMountWho[] = "CStorvane::mountUsbDevice()";

// The mode a USB mount's record begins with: the kernel's.
std::string modeOf(const SMOUNT_OUTCOME& outcome) {
    return outcome.bReadOnly ? "ro" : "rw";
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
    std::vector<int> disks;
    // Every disk's name, fixed disks too, for discovery to see whether one came or went.
    std::vector<std::string> names;
    bool sdaSeen = false;
    {
        CPlatform& platform = getPlatform();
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
            const bool slotted = slotIndexOf(name, index);
            // A disk named sda is a USB disk only when the host's setting leaves no disk
            // named sda out; it is looked at only when the disks changed (below).
            if (slotted && index == 0 && m_bLeaveOutSda) {
                sdaSeen = true;
                continue;
            }
            // Only a disk that the kernel attaches through USB is a USB disk, however it is named.
            if (!CBlockDevice::canBeUsbDisk(name) ||
                CBlockDevice::examine(platform, name).kind() != CBlockDevice::USB_DISK) {
                continue;
            }
            if (slotted) {
                disks.push_back(index);
            } else if (m_toldUnslottedDisks.insert(name).second) {
                std::printf("CStorvane::scanUsbDevices() %s: a USB disk without a slot of its own (sdb to "
                            "sdz) is left out\n",
                            name.c_str());
            }
        }
    }
    std::string blockDevices = blockDeviceList(std::move(names));
    // A USB disk named sda (a stick in a PC whose only disk is NVMe) that the setting
    // leaves out is told of once; sda is looked at only when the disks changed.
    if (sdaSeen && !m_bToldOfLeftOutSda && disksChanged(blockDevices) &&
        CBlockDevice::examine(getPlatform(), "sda").kind() == CBlockDevice::USB_DISK) {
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
    for (const int index : disks) {
        SUSB_SLOT* slot = findUsbSlot(index);
        if (slot == nullptr) {
            SUSB_SLOT arrived;
            arrived.nIndex = index;
            arrived.bPresent = true;
            arrived.bChanged = true;
            arrived.bSeen = true;
            m_vecUsbSlots.push_back(arrived);
            changed = true;
        } else if (slot->bPresent) {
            slot->bSeen = true;
        } else {
            slot->bPresent = true;
            slot->bChanged = true;
            slot->bMounted = false;
            slot->bSeen = true;
            changed = true;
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

// Running out of memory gives 1, with the disk not left mounted.
int CStorvane::mountUsbDevice(int index) try {
    const CUsbMutexLock usbLock(m_mutex);
    const CommandLock command(m_commandMutex);
    if (!m_drivesClaim.held()) {
        return CDrivesClaim::kRefusedStatus;
    }
    CPlatform& platform = getPlatform();
    const std::string letter = letterOf(index);
    const std::string option = getMountCharsetOption();
    const std::string mountPoint = "/mnt/usb" + letter;
    const char* removable = m_fileSystemDrivers.removableMediaOption();

    struct stat status;
    const bool made = platform.lstat(mountPoint, status) != 0;
    if (made) {
        platform.runCommand(CCommand("mkdir /mnt/usb").arg(letter).add(" &> /dev/null"));
    }
    // The appliance's two mounts: FAT on the whole disk, else on its first partition.
    const auto mountVfat = [&](const char* partition) {
        return runMount(platform,
                        CCommand("mount ")
                            .add(option.c_str())
                            .add(" ")
                            .add(removable)
                            .add("-t vfat /dev/sd")
                            .arg(letter)
                            .add(partition)
                            .add(" /mnt/usb")
                            .arg(letter)
                            .add(" &> /dev/null"),
                        kMountWho, "/dev/sd" + letter + partition, mountPoint, true);
    };
    std::string device = "/dev/sd" + letter;
    SMOUNT_OUTCOME outcome = mountVfat("");
    if (outcome.nStatus != 0) {
        device += "1";
        outcome = mountVfat("1");
    }
    int result = outcome.nStatus;
    std::string fileSystem = "vfat";
    // The record tells the mode the kernel gave: read-only for a write-protected stick.
    std::string options = modeOf(outcome) + option;
    if (result != 0) {
        result = mountOtherUsbVolume(letter, device, fileSystem, options, result);
        if (result != 0) {
            // A mount point made for a disk that does not mount does not stay.
            if (made) {
                platform.runCommand(CCommand("rmdir /mnt/usb").arg(letter).add(" &> /dev/null"));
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
        platform.runCommand(CCommand("umount /mnt/usb").arg(letter).add(" &> /dev/null"));
        throw;
    }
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
// disk whose first partition is reserved) is mounted at the same place from the first of
// its volumes that holds FAT, exFAT or NTFS, with that file system's driver. Returns the
// mount's status, or `failed` (the last vfat mount's) after one line when there is nothing
// more to try.
int CStorvane::mountOtherUsbVolume(const std::string& letter, std::string& device, std::string& fileSystem,
                                   std::string& options, int failed) {
    CPlatform& platform = getPlatform();
    const std::string disk = "/dev/sd" + letter;
    SUSB_VOLUME volume;
    std::string why;
    if (!findUsbVolume(platform, disk, volume, why)) {
        std::printf("CStorvane::mountUsbDevice() %s: %s; not mounted\n", disk.c_str(), why.c_str());
        return failed;
    }
    // FAT on the disk itself or on its first partition is what the vfat mounts tried.
    if (volume.sFileSystem == "vfat" && (volume.sDevice == disk || volume.sDevice == disk + "1")) {
        std::printf("CStorvane::mountUsbDevice() %s: its FAT file system does not mount; not mounted\n",
                    volume.sDevice.c_str());
        return failed;
    }
    const SFileSystem& held = *fileSystemOfProbeType(volume.sFileSystem);
    const SFileSystemDriver& driver = *m_fileSystemDrivers.driverOf(held);
    const SMOUNT_OUTCOME outcome = runMount(platform,
                                            CCommand("mount ")
                                                .add(driver.szRemovableTypeOption)
                                                .add(driver.szCharsetOption)
                                                .add(driver.szOwnerOption)
                                                .add(m_fileSystemDrivers.removableMediaOption(driver))
                                                .arg(volume.sDevice)
                                                .add(" /mnt/usb")
                                                .arg(letter)
                                                .add(" &> /dev/null"),
                                            kMountWho, volume.sDevice, "/mnt/usb" + letter, true);
    int result = outcome.nStatus;
    if (result != 0) {
        std::printf("CStorvane::mountUsbDevice() %s: its %s file system does not mount; not mounted\n",
                    volume.sDevice.c_str(), held.szName);
        return result;
    }
    // A FUSE driver does not pass nosymfollow on: the mount is given it afterwards, or
    // does not stay.
    if (m_fileSystemDrivers.remountsAgainstLinks(driver)) {
        result =
            platform.runCommand(CCommand(kNoLinksRemount).add("/mnt/usb").arg(letter).add(" &> /dev/null"));
        if (result != 0) {
            platform.runCommand(CCommand("umount /mnt/usb").arg(letter).add(" &> /dev/null"));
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

// Running out of memory gives 1; what was done stays done.
int CStorvane::unmountUsbDevice(int index) try {
    const CUsbMutexLock usbLock(m_mutex);
    const CommandLock command(m_commandMutex);
    if (!m_drivesClaim.held()) {
        return CDrivesClaim::kRefusedStatus;
    }
    CPlatform& platform = getPlatform();
    const std::string letter = letterOf(index);
    const std::string mountPoint = "/mnt/usb" + letter;

    const CCommand unmount = CCommand("umount /mnt/usb").arg(letter).add(" &> /dev/null");
    if (platform.runCommand(unmount) != 0 && platform.runCommand(unmount) != 0 &&
        diskHasLeft(platform, letter)) {
        // A disk pulled while a file on it is open: its mount is detached now and ends
        // when the last file closes, so that nothing of it stays and the letter is free.
        // A disk that is still there and busy stays mounted.
        platform.runCommand(CCommand("umount -l /mnt/usb").arg(letter).add(" &> /dev/null"));
    }
    {
        const StateLock lock(m_stateMutex);
        SUSB_SLOT* slot = findUsbSlot(index);
        if (slot != nullptr) {
            slot->bPresent = false;
        }
    }
    const int result = platform.runCommand(CCommand("rmdir /mnt/usb").arg(letter).add(" &> /dev/null"));
    withdrawRemovableMount(mountPoint);
    return result;
} catch (const std::bad_alloc&) {
    return 1;
}

void CStorvane::removeUsbMountPoint(int index) {
    const CUsbMutexLock usbLock(m_mutex);
    const CommandLock command(m_commandMutex);
    if (!m_drivesClaim.held()) {
        return;
    }
    CPlatform& platform = getPlatform();
    const std::string letter = letterOf(index);
    struct stat status;
    if (platform.lstat("/mnt/usb" + letter, status) == 0) {
        platform.runCommand(CCommand("rmdir /mnt/usb").arg(letter).add(" &> /dev/null"));
    }
}

bool CStorvane::hasUsbSlot(char letter) {
    const StateLock lock(m_stateMutex);
    return findUsbSlot(letter - 'a') != nullptr;
}
