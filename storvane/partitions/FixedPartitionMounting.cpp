// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/partitions/MountReadBack.h"
#include "storvane/partitions/PartitionTypes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char kCharsetOption[] = "-o utf8 ";
// The status of a partition left unmounted before any mount ran: mount's own status for a
// mount that failed.
const int kNotMountedStatus = 32 << 8;

// The driver that mounts the NTFS or exFAT partition `device` on a system without ufsd, as
// its file system tells; null, after one line on standard output, for a partition whose
// file system cannot be read or is neither.
const CFileSystemDrivers::SMount* driverOf(const char* device, CFileSystemDrivers& drivers) {
    std::string type;
    std::string version;
    const int probed = getPlatform().probeFileSystem(device, type, version);
    const CFileSystemDrivers::SMount* driver = probed == 0 ? drivers.mountFor(type) : nullptr;
    if (driver == nullptr) {
        const std::string why =
            probed < 0   ? std::string("its file system cannot be read (") + std::strerror(errno) + ")"
            : probed > 0 ? std::string("it holds no file system that can be recognised")
                         : "it holds " + type + ", not NTFS or exFAT";
        std::printf("CStorvane::mountPartition() %s: %s; not mounted\n", device, why.c_str());
    }
    return driver;
}

} // namespace

const char* CStorvane::getMountCharsetOption() {
    const CommandLock command(m_commandMutex);
    std::strcpy(m_szMountOption, kCharsetOption);
    return m_szMountOption;
}

int CStorvane::mountPartition(const char* device, const char* mountPoint, const char* typeId) {
    const CommandLock command(m_commandMutex);
    if (!m_drivesClaim.held()) {
        return CDrivesClaim::kRefusedStatus;
    }
    CPlatform& platform = getPlatform();
    const bool ntfs = isNtfsType(typeId);
    // Without ufsd, an NTFS-type partition holds NTFS or exFAT, each with its own driver.
    const CFileSystemDrivers::SMount* driver = nullptr;
    if (ntfs && !m_fileSystemDrivers.usesUfsd()) {
        driver = driverOf(device, m_fileSystemDrivers);
        if (driver == nullptr) {
            return kNotMountedStatus;
        }
    }
    platform.runCommand(CCommand("mkdir ").arg(mountPoint));

    CCommand mount("mount ");
    if (driver != nullptr) {
        mount.add(driver->szTypeOption).add(driver->szCharsetOption);
    } else {
        if (ntfs) {
            mount.add("-t ufsd ");
        }
        mount.add(getMountCharsetOption());
    }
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
            std::string options = driver != nullptr ? driver->szCharsetOption : kCharsetOption;
            if (forcedReadOnly) {
                options += "-o ro ";
            }
            addMountRecord(&m_pMountList, device, mountPoint,
                           driver != nullptr ? driver->szRecordType
                           : ntfs            ? "ntfs "
                                             : "vfat",
                           options, 0, 0);
        } catch (const std::bad_alloc&) {
            // A mount that cannot be recorded does not stay.
            platform.runCommand(CCommand("umount ").arg(device));
            platform.runCommand(CCommand("rmdir ").arg(mountPoint));
            throw;
        }
    } else {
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
