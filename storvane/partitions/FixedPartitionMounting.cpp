// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/FileSystemTable.h"
#include "storvane/core/MountOptions.h"
#include "storvane/core/Platform.h"
#include "storvane/partitions/MountReadBack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The status of a partition left unmounted before any mount ran: mount's own status for a
// mount that failed.
const int kNotMountedStatus = 32 << 8;

// Why the partition `device` of the type code `typeId` holds none of the file systems that
// the code stands for: its file system cannot be read, is not recognised, or is another
// (BitLocker, as libblkid names it). Empty when it holds one of them, which is then `held`.
std::string whyNotHeld(const char* device, const char* typeId, const SFileSystem*& held) {
    std::string type;
    std::string version;
    const int probed = getPlatform().probeFileSystem(device, type, version);
    held = probed == 0 ? fileSystemOfProbeType(type) : nullptr;
    if (held != nullptr && hasTypeCode(*held, typeId)) {
        return std::string();
    }
    held = nullptr;
    return probed < 0   ? std::string("its file system cannot be read (") + std::strerror(errno) + ")"
           : probed > 0 ? std::string("it holds no file system that can be recognised")
                        : "it holds " + type + ", not NTFS or exFAT";
}

void tellNotMounted(const char* device, const std::string& why) {
    std::printf("CStorvane::mountPartition() %s: %s; not mounted\n", device, why.c_str());
}

// The file system that the partition `device` of the type code `typeId` holds, as read
// from it, when it is one of those that the code stands for; null, after one line on
// standard output, for a partition whose file system cannot be read or is none of them.
const SFileSystem* heldFileSystem(const char* device, const char* typeId) {
    const SFileSystem* held = nullptr;
    const std::string why = whyNotHeld(device, typeId, held);
    if (held == nullptr) {
        tellNotMounted(device, why);
    }
    return held;
}

// After ufsd's mount of the partition `device` failed, one line that says why, as the
// partition tells: ufsd's own lines name no partition, and say nothing of one that holds
// something else (a BitLocker volume on an MBR disk).
void tellUfsdRefusal(const char* device, const char* typeId) {
    const SFileSystem* held = nullptr;
    const std::string why = whyNotHeld(device, typeId, held);
    tellNotMounted(
        device, held == nullptr ? why : std::string("its ") + held->szName + " file system does not mount");
}

} // namespace

const char* CStorvane::getMountCharsetOption() {
    const CommandLock command(m_commandMutex);
    std::strcpy(m_szMountOption, fileSystemOfProbeType("vfat")->mounting.pKernel->szCharsetOption);
    return m_szMountOption;
}

int CStorvane::mountPartition(const char* device, const char* mountPoint, const char* typeId) {
    const CommandLock command(m_commandMutex);
    if (!m_drivesClaim.held()) {
        return CDrivesClaim::kRefusedStatus;
    }
    CPlatform& platform = getPlatform();
    // Discovery mounts FAT-type and NTFS-type partitions; any other code is mounted as FAT.
    const SFileSystem* fileSystem = fileSystemOfTypeCode(typeId);
    if (fileSystem == nullptr || fileSystem->mounting.pUfsd == nullptr) {
        fileSystem = fileSystemOfProbeType("vfat");
    } else if (!m_fileSystemDrivers.usesUfsd()) {
        // Without ufsd, an NTFS-type partition holds NTFS or exFAT, each with its own driver.
        fileSystem = heldFileSystem(device, typeId);
        if (fileSystem == nullptr) {
            return kNotMountedStatus;
        }
    }
    const SFileSystemDriver& driver = *m_fileSystemDrivers.driverOf(*fileSystem);
    platform.runCommand(CCommand("mkdir ").arg(mountPoint));

    CCommand mount("mount ");
    mount.add(driver.szFixedTypeOption)
        .add(driver.szCharsetOption)
        .add(driver.szOwnerOption)
        .add(kNoSetUserIdOrDevices);
    std::string writableDevice;
    const bool writable = platform.getEnvironment("zentrova", writableDevice) && writableDevice == device;
    if (!writable) {
        mount.add("-o ro ");
    }
    mount.arg(device).add(" ").arg(mountPoint);

    const SMOUNT_OUTCOME outcome =
        runMount(platform, mount, "CStorvane::mountPartition()", device, mountPoint, writable);
    const int status = outcome.nStatus;
    if (status == 0) {
        // The one partition mounted writable may come up read-only (an NTFS volume that
        // Windows left hibernated): its record then has the option of a read-only mount.
        const bool forcedReadOnly = writable && outcome.bReadOnly;
        try {
            std::string options = driver.szCharsetOption;
            if (forcedReadOnly) {
                options += "-o ro ";
            }
            addMountRecord(&m_pMountList, device, mountPoint, fileSystem->mounting.szRecordType, options, 0,
                           0);
        } catch (const std::bad_alloc&) {
            // A mount that cannot be recorded does not stay.
            platform.runCommand(CCommand("umount ").arg(device));
            platform.runCommand(CCommand("rmdir ").arg(mountPoint));
            throw;
        }
    } else {
        if (driver.eKind == SFileSystemDriver::UFSD && !outcome.bNotListed) {
            tellUfsdRefusal(device, typeId);
        }
        platform.runCommand(CCommand("rmdir ").arg(mountPoint));
    }
    return status;
}

int CStorvane::unmountPartition(SMOUNT_INFO* record, const char* mountPoint) {
    const CommandLock command(m_commandMutex);
    if (!m_drivesClaim.held()) {
        return CDrivesClaim::kRefusedStatus;
    }
    CPlatform& platform = getPlatform();
    const int status = platform.runCommand(CCommand("umount ").arg(record->szDevice));
    if (status == 0) {
        removeMountRecord(&m_pMountList, mountPoint);
    }
    platform.runCommand(CCommand("rmdir ").arg(mountPoint));
    return status;
}
