// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CDrivesClaim.h"

#include "storvane/core/Platform.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

const char kDefaultLockFile[] = "/run/storvane.lock";

// The process's claim, shared by its objects. A child made by fork starts with a copy of
// its parent's, which it recognises by the process id and drops.
std::mutex g_claimLock;
pid_t g_nClaimProcess = 0; // the process that took the claim, 0 while none did
int g_nSharers = 0;
int g_hLock = -1; // the platform's handle, or -1 when the lock could not be made

// The last forked process that was told that its inherited objects hold no drives.
std::atomic<pid_t> g_nToldProcess{0};

void tellForked(pid_t claimProcess, pid_t self) {
    pid_t told = g_nToldProcess.load();
    if (told != self && g_nToldProcess.compare_exchange_strong(told, self)) {
        std::fprintf(stderr,
                     "storvane: process %d was forked from process %d, which made this object and took the "
                     "drives: here the object mounts and unmounts nothing. A host that daemonizes makes its "
                     "object after forking.\n",
                     static_cast<int>(self), static_cast<int>(claimProcess));
    }
}

} // namespace

CDrivesClaim::CDrivesClaim() : m_nHolder(0), m_nProcess(0) {
    const std::lock_guard<std::mutex> guard(g_claimLock);
    const pid_t self = getpid();
    if (g_nClaimProcess != self) {
        CPlatform& platform = getPlatform();
        if (g_nClaimProcess != 0) {
            // The parent's claim, copied by fork: the lock stayed with the parent. Closing
            // the copied handle releases nothing of the parent's, and must come before this
            // process takes a lock of its own on the same file, which it would release.
            if (g_hLock >= 0) {
                platform.unlockFile(g_hLock);
            }
            g_hLock = -1;
            g_nSharers = 0;
            g_nClaimProcess = 0;
        }
        std::string path;
        if (!platform.getEnvironment("STORVANE_LOCK_FILE", path) || path.empty()) {
            path = kDefaultLockFile;
        }
        int holder = 0;
        const int handle = platform.lockFile(path, holder);
        const int error = errno;
        if (handle >= 0) {
            g_hLock = handle;
        } else if (handle == CPlatform::kLockHeldElsewhere) {
            m_nHolder = holder > 0 ? holder : kHolderUnknown;
            return;
        } else if (handle == CPlatform::kLockNotWritable) {
            std::fprintf(
                stderr,
                "storvane: this process may not write the drives lock %s (%s) and no process holding "
                "it was found: it mounts and unmounts nothing\n",
                path.c_str(), std::strerror(error));
            m_nHolder = kNoHolder;
            return;
        } else if (handle == CPlatform::kLockForeign) {
            std::fprintf(
                stderr,
                "storvane: %s is not a regular file of root's (a symbolic or hard link, another kind "
                "of file or another user's file): it is not used as the drives lock, and this process "
                "mounts and unmounts nothing\n",
                path.c_str());
            m_nHolder = kNoHolder;
            return;
        } else {
            // No lock can be made (kLockNotMade, or a host's platform that knows no other
            // failure): the drives are used as they were before there was a lock.
            std::fprintf(stderr, "storvane: cannot lock %s (%s): another program may mount the drives too\n",
                         path.c_str(), std::strerror(error));
            g_hLock = -1;
        }
        g_nClaimProcess = self;
    }
    ++g_nSharers;
    m_nProcess = self;
}

CDrivesClaim::~CDrivesClaim() {
    if (m_nProcess == 0) {
        return;
    }
    const std::lock_guard<std::mutex> guard(g_claimLock);
    // An object copied by fork shares its parent's claim, not this process's.
    if (m_nProcess != getpid() || g_nClaimProcess != m_nProcess) {
        return;
    }
    // Like every call of the destruction, through the platform installed now.
    if (--g_nSharers == 0) {
        if (g_hLock >= 0) {
            getPlatform().unlockFile(g_hLock);
        }
        g_hLock = -1;
        g_nClaimProcess = 0;
    }
}

int CDrivesClaim::holder() const {
    if (m_nProcess == 0) {
        return m_nHolder;
    }
    const pid_t self = getpid();
    if (m_nProcess == self) {
        return 0;
    }
    tellForked(m_nProcess, self);
    return static_cast<int>(m_nProcess);
}
