// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/vfolder/CPathMap.h"

#include <new>

// Running out of memory gives 1 and an empty text.

int CStorvane::windowsToLinuxPath(const std::string& in, std::string& out) try {
    // Runs before this function takes its own lock, so the translation reads the path map after
    // any discovery.
    discoverIfUnmapped();
    const StateLock lock(m_stateMutex);
    return pathMap().windowsToLinuxPath(in, out);
} catch (const std::bad_alloc&) {
    // The lock is already released when this handler runs; the text is emptied because a partial
    // result may be in it.
    out.clear();
    return 1;
}

int CStorvane::linuxToWindowsPath(const std::string& in, std::string& out) try {
    discoverIfUnmapped();
    const StateLock lock(m_stateMutex);
    return pathMap().linuxToWindowsPath(in, out);
} catch (const std::bad_alloc&) {
    out.clear();
    return 1;
}

int CStorvane::virtualToRealPath(const std::string& in, std::string& out) try {
    // Unlike the other two translations, this one starts no discovery and uses the map as it
    // stands.
    const StateLock lock(m_stateMutex);
    return pathMap().virtualToRealPath(in, out);
} catch (const std::bad_alloc&) {
    out.clear();
    return 1;
}
