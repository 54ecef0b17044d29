// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/host/CQelUpgradeManager.h"
#include "storvane/vfolder/CPathMap.h"

#include <new>

namespace {

const int kCommandPatchCheck = 0;
const int kCommandLoadVirtualFolders = 1;

// Finds the lettered partition that holds the host's upgrade patch, records it in the
// upgrade manager and checks the patch against the installed version: 1 or 0.
char checkUpgradePatch(CStorvane& storvane) {
    std::string mountPoint;
    std::string loopbackDevice;
    long major = 1, minor = 0, revision = 1, build = 0;

    std::vector<std::string> mountPaths;
    std::vector<std::string> driveNames;
    storvane.getPartitionMappingTable(mountPaths, driveNames);
    for (size_t i = 0; i < mountPaths.size() && i < driveNames.size(); ++i) {
        const char letter = driveNames[i].empty() ? '\0' : driveNames[i][0];
        if (letter < 'C' || letter > 'Z') {
            continue;
        }
        mountPoint = mountPaths[i] + "/";
        if (CQelUpgradeManager::CheckPatchFiles(mountPoint, loopbackDevice, major, minor, revision, build)) {
            CQelUpgradeManager::m_sCDriveDeviceMountPoint = mountPoint;
            CQelUpgradeManager::m_sLoopbackDevice = loopbackDevice;
        }
    }

    mountPoint = CQelUpgradeManager::m_sCDriveDeviceMountPoint;
    major = minor = revision = build = 0;
    CQelUpgradeManager::ReadVersionNumber("LinZentrova_PATCHVERSION", major, minor, revision, build);
    const bool accepted =
        CQelUpgradeManager::CheckPatchFiles(mountPoint, loopbackDevice, major, minor, revision, build);
    CQelUpgradeManager::m_sCDriveDeviceMountPoint = mountPoint;
    CQelUpgradeManager::m_sLoopbackDevice = loopbackDevice;
    return accepted ? 1 : 0;
}

} // namespace

// Running out of memory gives the patch check's result 0 and leaves the folder set as it was.
int CStorvane::runCommand(int command, char* buffer, const char* name) {
    try {
        if (command == kCommandPatchCheck) {
            buffer[0] = checkUpgradePatch(*this);
        } else if (command == kCommandLoadVirtualFolders) {
            const std::string setName = name;
            const StateLock lock(m_stateMutex);
            pathMap().loadVirtualFolders(buffer, setName);
        }
    } catch (const std::bad_alloc&) {
        if (command == kCommandPatchCheck) {
            buffer[0] = 0;
        }
    }
    return 0;
}
