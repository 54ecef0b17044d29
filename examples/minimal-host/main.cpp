// SPDX-License-Identifier: Apache-2.0
// The smallest host of libstorvane: loads the library with dlopen, receives its
// entry-point table, makes one object, prints the partition mapping table, translates a
// drive path and lists a directory.
//   minimal-host [LIBRARY [DIRECTORY]]
// LIBRARY: default where the library was installed. DIRECTORY: a drive path or a Linux
// path; default the first drive's root, or / when no drive is mapped.
#include "CMinimalItem.h"

#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"

#include <cstdio>
#include <dlfcn.h>
#include <list>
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
    // Entries are only ever appended: an older library's table may lack the newer ones.
    if (!STORVANE_HAS_ENTRY(g_pStorvane, pfnListDirectory) ||
        !STORVANE_HAS_ENTRY(g_pStorvane, pfnWindowsToLinuxPath)) {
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

    // A translation: the drive path of the first drive's root to its Linux path (1: no
    // drive mapping applied, the text is only normalised).
    const std::string drivePath = (driveNames.empty() ? std::string("C:") : driveNames[0]) + "\\";
    std::string linuxPath;
    const int translated = (object->*g_pStorvane->pfnWindowsToLinuxPath)(drivePath, linuxPath);
    std::printf("translation: %s -> %s (%s)\n", drivePath.c_str(), linuxPath.c_str(),
                translated == 0 ? "mapped" : "no drive mapping");

    // A listing. The library replaces the list's old items (none here) with new ones when it
    // could read the directory, and leaves the list as it was when it could not; the host
    // owns and deletes the items afterwards.
    const std::string directory = argc > 2 ? argv[2] : (driveNames.empty() ? std::string("/") : drivePath);
    std::list<CDocumentItem*> items;
    const int listed = (object->*g_pStorvane->pfnListDirectory)(directory, items, 0);
    std::printf("listing: %s, result %d, %zu items\n", directory.c_str(), listed, items.size());
    for (CDocumentItem* item : items) {
        const CMinimalItem* entry = static_cast<const CMinimalItem*>(item);
        std::printf("  %s%s\n", entry->sName.c_str(), entry->eType == E_DOCUMENT_ITEM_TYPE_FOLDER ? "/" : "");
        delete item;
    }
    g_pStorvane->pfnDestroy(object);
    dlclose(handle);
    return 0;
}
