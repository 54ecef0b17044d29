// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/host/CDiscEventListener.h"
#include "storvane/media/MonitorFlags.h"
#include "storvane/media/sleepMs.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <new>

std::atomic<bool> g_bDiscMonitorRunning{false};

namespace {

const int kPollMilliseconds = 500;

void* discMonitorEntry(void* owner) {
    CStorvane::discMonitorThread(static_cast<CStorvane*>(owner));
    return nullptr;
}

// The drive's status; a platform that runs out of memory answers as a failed query does.
int driveStatus(CPlatform& platform, int fd) {
    try {
        return platform.ioctl(fd, CDROM_DRIVE_STATUS,
                              reinterpret_cast<void*>(static_cast<intptr_t>(CDSL_CURRENT)));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// The drive opened for the monitor; running out of memory is a drive that does not open.
int openDrive(CPlatform& platform) {
    try {
        return platform.openDevice("/dev/cdrom", O_RDONLY | O_NONBLOCK);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

} // namespace

void CStorvane::startDiscMonitor() {
    m_discMonitor.start(&discMonitorEntry, this);
}

// Running out of memory leaves the monitor running.
void CStorvane::stopDiscMonitor() {
    if (m_listenerCalls.count(m_nDiscListenerCount) != 0) {
        return;
    }
    try {
        m_discMonitor.stop();
    } catch (const std::bad_alloc&) {
        return;
    }
}

// Running out of memory registers nothing.
void CStorvane::addDiscListener(CDiscEventListener* listener) {
    try {
        m_listenerCalls.add(m_lstDiscListeners, m_nDiscListenerCount, listener);
    } catch (const std::bad_alloc&) {
        return;
    }
}

void CStorvane::removeDiscListener(CDiscEventListener* listener) {
    m_listenerCalls.remove(m_lstDiscListeners, m_nDiscListenerCount, listener);
}

bool CStorvane::isTrayOpen() {
    const StateLock lock(m_stateMutex);
    return m_bTrayOpen;
}

void CStorvane::discMonitorThread(CStorvane* owner) {
    if (owner == nullptr) {
        return;
    }
    CPlatform& platform = getPlatform();
    const int fd = openDrive(platform);
    bool trayOpen = driveStatus(platform, fd) == CDS_TRAY_OPEN;
    {
        const StateLock lock(owner->m_stateMutex);
        owner->m_bTrayOpen = trayOpen;
    }
    while (owner->m_discMonitor.shouldRun()) {
        sleepMs(kPollMilliseconds);
        const int status = driveStatus(platform, fd);
        if (status < 0) {
            continue;
        }
        // A cycle that runs out of memory ends early: the release keeps its records until
        // the next one, a notification stops; the next cycle goes on.
        try {
            if (!trayOpen && status == CDS_TRAY_OPEN) {
                std::printf("CUIDataInfo_DiscIsRemoved\n");
                trayOpen = true;
                {
                    // No disc mount may come between the tray's opening and the release.
                    const CommandLock command(owner->m_commandMutex);
                    {
                        const StateLock lock(owner->m_stateMutex);
                        owner->m_bTrayOpen = true;
                    }
                    owner->unmountCDRom();
                }
                owner->m_listenerCalls.notify(owner->m_lstDiscListeners, [](CDiscEventListener* listener) {
                    listener->OnDiscEvent(7, 0, 0, 17);
                });
            } else if (trayOpen && status != CDS_TRAY_OPEN) {
                std::printf("CUIDateInfo_LoadingDisc\n");
                trayOpen = false;
                {
                    const StateLock lock(owner->m_stateMutex);
                    owner->m_bTrayOpen = false;
                }
                owner->m_listenerCalls.notify(owner->m_lstDiscListeners, [](CDiscEventListener* listener) {
                    listener->OnDiscEvent(7, 0, 0, 18);
                    listener->OnDiscEvent(8, 0, 0, 0);
                });
            }
        } catch (const std::bad_alloc&) {
            continue;
        }
    }
    if (fd >= 0) {
        platform.closeDevice(fd);
    }
}
