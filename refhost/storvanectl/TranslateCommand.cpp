#include "refhost/storvanectl/CStorvanectl.h"
#include "refhost/storvanectl/JsonText.h"

#include <cstdio>

int translateCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return usageError("translate takes one path");
    }
    struct STranslation {
        const char* name;
        int (CStorvane::*translate)(const std::string&, std::string&);
    };
    const STranslation translations[] = {
        {"windows-to-linux", ctl.api.pfnWindowsToLinuxPath},
        {"linux-to-windows", ctl.api.pfnLinuxToWindowsPath},
        {"virtual-to-real", ctl.api.pfnVirtualToRealPath},
    };
    const char* separator = "";
    if (ctl.bJson) {
        std::printf("{");
    }
    for (const STranslation& t : translations) {
        std::string out;
        const bool mapped = (ctl.object.*t.translate)(args[0], out) == 0;
        if (ctl.bJson) {
            std::printf("%s\"%s\": {\"path\": %s, \"mapped\": %s}", separator, t.name,
                        jsonString(out).c_str(), mapped ? "true" : "false");
            separator = ", ";
        } else {
            std::printf("%-17s %s%s\n", t.name, out.c_str(), mapped ? "" : "   (no mapping applied)");
        }
    }
    if (ctl.bJson) {
        std::printf("}\n");
    }
    return EXIT_OK;
}
