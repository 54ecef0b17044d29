// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CStorvanectl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Copies one file's bytes to standard output through the library's open, read and close entry
// points, in pieces of up to 64 KiB. What was written before a read error stays written; the exit
// status and the message report the failure.
int catCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty()) {
        return usageError("cat takes one path");
    }
    FILE* file = (ctl.object.*ctl.api.pfnOpenFile)(args[0].c_str(), "rb");
    if (file == nullptr) {
        return failure("cannot open " + args[0] + ": " + std::strerror(errno));
    }
    char buffer[65536];
    int count = 0;
    while ((count = (ctl.object.*ctl.api.pfnReadFile)(buffer, 1, sizeof buffer, file)) > 0) {
        std::fwrite(buffer, 1, static_cast<size_t>(count), stdout);
    }
    // Must be asked before the close, which ends the stream's life.
    const bool failed = std::ferror(file) != 0;
    (ctl.object.*ctl.api.pfnCloseFile)(file);
    return failed ? failure("cannot read " + args[0]) : EXIT_OK;
}
