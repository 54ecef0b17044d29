// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CStorvanectl.h"

#include <cstdio>

int trayCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return usageError("tray takes one of lock, unlock, open, close");
    }
    const std::string& action = args[0];
    if (action == "lock" || action == "unlock") {
        (ctl.object.*ctl.api.pfnLockCDRom)(action == "lock" ? 1 : 0);
        if (action == "lock") {
            // Destroying the object releases the disc, which unlocks the door, and the
            // kernel unlocks it too when the drive's last open descriptor closes.
            std::printf("the tray is unlocked again as storvanectl ends: a lock lasts only in a host that\n"
                        "keeps its object, and the drive, open (as its disc monitor does)\n");
        }
        return EXIT_OK;
    }
    if (action != "open" && action != "close") {
        return usageError("tray takes one of lock, unlock, open, close, not " + action);
    }
    if ((ctl.object.*ctl.api.pfnEjectDiscTray)(action == "open") != 0) {
        return failure("could not " + action + " the tray of /dev/cdrom");
    }
    return EXIT_OK;
}
