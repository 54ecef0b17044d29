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

std::atomic<bool> g_bDiscMonitorRunning{false};

namespace {

const int kPollMilliseconds = 500;

void* discMonitorEntry(void* owner) {
    CStorvane::discMonitorThread(static_cast<CStorvane*>(owner));
    return nullptr;
}

int driveStatus(CPlatform& platform, int fd) {
    return platform.ioctl(fd, CDROM_DRIVE_STATUS,
                          reinterpret_cast<void*>(static_cast<intptr_t>(CDSL_CURRENT)));
}

} // namespace

void CStorvane::startDiscMonitor() {
    m_discMonitor.start(&discMonitorEntry, this);
}

void CStorvane::stopDiscMonitor() {
    if (m_listenerCalls.count(m_nDiscListenerCount) != 0) {
        return;
    }
    m_discMonitor.stop();
}

void CStorvane::addDiscListener(CDiscEventListener* listener) {
    m_listenerCalls.add(m_lstDiscListeners, m_nDiscListenerCount, listener);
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
    const int fd = platform.openDevice("/dev/cdrom", O_RDONLY | O_NONBLOCK);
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
    }
    if (fd >= 0) {
        platform.closeDevice(fd);
    }
}
