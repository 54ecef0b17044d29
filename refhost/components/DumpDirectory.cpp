// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/DumpDirectory.h"

#include <cerrno>
#include <sys/stat.h>

const char* const kDumpDirectory = "/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix";

bool provideDirectory(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        errno = EINVAL;
        return false;
    }
    // Each parent in turn, then the directory itself; a component that exists already is
    // fine as long as it is a directory.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}
