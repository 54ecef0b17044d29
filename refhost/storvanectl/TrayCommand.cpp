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
            // The kernel unlocks the door when the drive's last open descriptor closes.
            std::printf("the tray stays locked only while some program holds /dev/cdrom open (a host's disc\n"
                        "monitor does); when none does, it is unlocked again as storvanectl ends\n");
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
