// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/partitions/PartitionTypes.h"

#include <cstring>
#include <new>

namespace {

const char kCharsetOption[] = "-o utf8 ";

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
    platform.runCommand(CCommand("mkdir ").arg(mountPoint));

    const bool ntfs = isNtfsType(typeId);
    CCommand mount("mount ");
    if (ntfs) {
        mount.add("-t ufsd ");
    }
    mount.add(getMountCharsetOption());
    std::string writableDevice;
    if (!platform.getEnvironment("zentrova", writableDevice) || writableDevice != device) {
        mount.add("-o ro ");
    }
    mount.arg(device).add(" ").arg(mountPoint);

    const int status = platform.runCommand(mount);
    if (status == 0) {
        try {
            addMountRecord(&m_pMountList, device, mountPoint, ntfs ? "ntfs " : "vfat", kCharsetOption, 0, 0);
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
