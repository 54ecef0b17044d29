#include "refhost/storvanectl/CStorvanectl.h"

int trayCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return usageError("tray takes one of lock, unlock, open, close");
    }
    const std::string& action = args[0];
    if (action == "lock" || action == "unlock") {
        (ctl.object.*ctl.api.pfnLockCDRom)(action == "lock" ? 1 : 0);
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
