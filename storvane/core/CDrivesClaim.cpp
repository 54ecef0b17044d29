// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CDrivesClaim.h"

#include "storvane/core/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const char kDefaultLockFile[] = "/run/storvane.lock";

// The process's claim, shared by its objects.
std::mutex g_claimLock;
int g_nSharers = 0;
int g_hLock = -1; // the platform's handle, or -1 when the lock could not be made

} // namespace

CDrivesClaim::CDrivesClaim() : m_nHolder(0), m_bShares(false) {
    const std::lock_guard<std::mutex> guard(g_claimLock);
    if (g_nSharers == 0) {
        CPlatform& platform = getPlatform();
        std::string path;
        if (!platform.getEnvironment("STORVANE_LOCK_FILE", path) || path.empty()) {
            path = kDefaultLockFile;
        }
        int holder = 0;
        const int handle = platform.lockFile(path, holder);
        if (handle == -1) {
            m_nHolder = holder > 0 ? holder : -1;
            return;
        }
        if (handle < 0) {
            std::fprintf(stderr, "storvane: cannot lock %s (%s): another program may mount the drives too\n",
                         path.c_str(), std::strerror(errno));
        }
        g_hLock = handle;
    }
    ++g_nSharers;
    m_bShares = true;
}

CDrivesClaim::~CDrivesClaim() {
    if (!m_bShares) {
        return;
    }
    const std::lock_guard<std::mutex> guard(g_claimLock);
    // Like every call of the destruction, through the platform installed now.
    if (--g_nSharers == 0 && g_hLock >= 0) {
        getPlatform().unlockFile(g_hLock);
        g_hLock = -1;
    }
}
