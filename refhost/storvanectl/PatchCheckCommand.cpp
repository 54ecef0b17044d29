// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CStorvanectl.h"
#include "refhost/storvanectl/JsonText.h"
#include "storvane/host/CQelUpgradeManager.h"

#include <cstdio>

// Has the library's object run command 0 and reads its one-byte result as a flag: non-zero means a
// newer patch. The mount point and loop device are CQelUpgradeManager's static strings, printed as
// they stand after the call.
int patchCheckCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    if (!args.empty()) {
        return usageError("patch-check takes no arguments");
    }
    // Starts at zero, so a byte the call leaves alone reads as no newer patch.
    char result[1] = {0};
    (ctl.object.*ctl.api.pfnRunCommand)(0, result, "");
    const std::string& mountPoint = CQelUpgradeManager::m_sCDriveDeviceMountPoint;
    const std::string& loopback = CQelUpgradeManager::m_sLoopbackDevice;
    if (ctl.bJson) {
        nlohmann::json json = {{"newerPatch", result[0] != 0}};
        putText(json, "mountPoint", mountPoint);
        putText(json, "loopbackDevice", loopback);
        printJson(json);
    } else if (result[0] != 0) {
        std::printf("a newer patch lies under %s (loop device %s)\n", mountPoint.c_str(), loopback.c_str());
    } else {
        std::printf("no patch newer than the installed version\n");
    }
    return EXIT_OK;
}
