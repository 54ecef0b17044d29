// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CStorvanectl.h"
#include "refhost/storvanectl/JsonText.h"

#include <cstdio>

// Sends one path through the object's three translations in turn and shows each result, as a table
// line or as one JSON object keyed by translation name. A translation that maps nothing is
// reported, not treated as an error, so the exit status stays EXIT_OK.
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
    nlohmann::json json = nlohmann::json::object();
    for (const STranslation& t : translations) {
        std::string out;
        // Zero means a mapping applied; on another value `out` is still shown as the call left it.
        const bool mapped = (ctl.object.*t.translate)(args[0], out) == 0;
        if (ctl.bJson) {
            nlohmann::json& entry = json[t.name];
            putText(entry, "path", out);
            entry["mapped"] = mapped;
        } else {
            std::printf("%-17s %s%s\n", t.name, out.c_str(), mapped ? "" : "   (no mapping applied)");
        }
    }
    if (ctl.bJson) {
        printJson(json);
    }
    return EXIT_OK;
}
