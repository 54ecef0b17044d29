#include "storvane/core/CStorvane.h"

#include "storvane/vfolder/CPathMap.h"

int CStorvane::windowsToLinuxPath(const std::string& in, std::string& out) {
    discoverIfUnmapped();
    const StateLock lock(m_stateMutex);
    return pathMap().windowsToLinuxPath(in, out);
}

int CStorvane::linuxToWindowsPath(const std::string& in, std::string& out) {
    discoverIfUnmapped();
    const StateLock lock(m_stateMutex);
    return pathMap().linuxToWindowsPath(in, out);
}

int CStorvane::virtualToRealPath(const std::string& in, std::string& out) {
    const StateLock lock(m_stateMutex);
    return pathMap().virtualToRealPath(in, out);
}
