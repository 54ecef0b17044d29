// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CStorvanectl.h"

#include <cstdio>

// Prints the program's own version first, then loads the library for its version, so the first
// still appears when loading fails.
int printVersions(const std::string& libraryPath) {
    std::printf("storvanectl %s\n", STORVANECTL_VERSION);
    // Keeps this line ahead of a load error on stderr.
    std::fflush(stdout);
    CStorvaneLibrary library;
    if (!library.load(libraryPath)) {
        std::fprintf(stderr, "storvanectl: cannot load %s: %s\n", libraryPath.c_str(),
                     library.error().c_str());
        return EXIT_NO_LIBRARY;
    }
    std::printf("libstorvane %s (%s)\n", library.entryPoints().pszVersion, libraryPath.c_str());
    return EXIT_OK;
}
