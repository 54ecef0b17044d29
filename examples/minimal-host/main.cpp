// SPDX-License-Identifier: Apache-2.0
// The smallest host of libstorvane: loads the library with dlopen, receives its
// entry-point table, makes one object and prints the partition mapping table.
//   minimal-host [LIBRARY]    (default: where the library was installed)
#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <vector>

#ifndef STORVANE_LIBRARY
#define STORVANE_LIBRARY "libstorvane.so.0"
#endif

namespace {

const SSTORVANE_ENTRY_POINTS* g_pStorvane = nullptr;

} // namespace

// Called by the library from inside dlopen with its table, and with null while it unloads.
extern "C" void storvaneAttachHost(const SSTORVANE_ENTRY_POINTS* pEntryPoints) {
    g_pStorvane = pEntryPoints;
}

int main(int argc, char** argv) {
    const char* libraryPath = argc > 1 ? argv[1] : STORVANE_LIBRARY;
    void* handle = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "minimal-host: %s\n", dlerror());
        return 3;
    }
    // Entries are only ever appended: a table at least as large as ours has all we use.
    if (g_pStorvane == nullptr || g_pStorvane->nSize < sizeof(SSTORVANE_ENTRY_POINTS)) {
        std::fprintf(stderr, "minimal-host: %s hands over no usable entry points\n", libraryPath);
        dlclose(handle);
        return 3;
    }

    // Construction discovers and mounts the fixed partitions; destruction unmounts them.
    CStorvane* object = g_pStorvane->pfnCreate();
    if (object == nullptr) {
        std::fprintf(stderr, "minimal-host: the library could not make its object\n");
        dlclose(handle);
        return 1;
    }
    std::vector<std::string> mountPaths;
    std::vector<std::string> driveNames;
    if ((object->*g_pStorvane->pfnGetPartitionMappingTable)(mountPaths, driveNames) != 0) {
        std::printf("no partition is mapped\n");
    } else {
        std::printf("%-24s %s\n", "mount path", "drive");
        for (size_t i = 0; i < mountPaths.size(); ++i) {
            std::printf("%-24s %s\n", mountPaths[i].c_str(), driveNames[i].c_str());
        }
    }
    g_pStorvane->pfnDestroy(object);
    dlclose(handle);
    return 0;
}
