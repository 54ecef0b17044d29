// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/host/CDiscEventListener.h"
#include "storvane/media/MonitorFlags.h"
#include "storvane/media/sleepMs.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <memory>
#include <new>
#include <vector>

std::atomic<bool> g_bDiscMonitorRunning{false};

namespace {

const int kPollMilliseconds = 500;

void* discMonitorEntry(void* owner) {
    CStorvane::discMonitorThread(static_cast<CStorvane*>(owner));
    return nullptr;
}

// What the drive answers: kDriveGone when its descriptor says the drive is no longer
// there (the kernel's answers for a drive pulled or gone from the bus), another negative
// value for a query that failed, else its CDS_* status. A platform that runs out of memory
// answers as a failed query does.
const int kDriveGone = -2;

int driveStatus(CPlatform& platform, int fd) {
    int status = -1;
    try {
        status = platform.ioctl(fd, CDROM_DRIVE_STATUS,
                                reinterpret_cast<void*>(static_cast<intptr_t>(CDSL_CURRENT)));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (status < 0 && (errno == ENXIO || errno == ENODEV || errno == ENOMEDIUM)) {
        return kDriveGone;
    }
    return status;
}

// Whether the kernel's word `event` may concern the disc drive: an optical drive (sr...)
// added, or one whose medium changed (which the kernel says of a drive held open where its
// media-event poll runs, as udev sets it). A drive's removal is left to the next poll: as
// the kernel announces it, the drive still answers, with a status of no meaning.
bool concernsTheDrive(const SDEVICE_EVENT& event) {
    return event.sDevName.compare(0, 2, "sr") == 0 && (event.sAction == "add" || event.bMediaChange);
}

// Waits until `deadline` (the next poll) or until the kernel says something of an optical
// drive, whichever comes first; while the kernel's words cannot be heard it sleeps. A
// source that fails is given up: the poll is the truth.
void waitForNextPoll(CPlatform& platform, std::unique_ptr<CDeviceEvents>& events, long long deadline) {
    try {
        std::vector<SDEVICE_EVENT> heard;
        while (events) {
            heard.clear();
            const CDeviceEvents::EWait outcome = events->waitUntil(deadline, heard);
            if (outcome == CDeviceEvents::TIMED_OUT || outcome == CDeviceEvents::LOST) {
                return;
            }
            if (outcome == CDeviceEvents::FAILED) {
                events.reset();
                break;
            }
            for (const SDEVICE_EVENT& event : heard) {
                if (concernsTheDrive(event)) {
                    return;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        events.reset();
    }
    while (deadline - platform.monotonicMicroseconds() > kSleepMsMarginMicroseconds) {
        platform.sleepUntilMicroseconds(deadline);
    }
}

// Asks the drive whether its medium changed since the last ask (CDROM_MEDIA_CHANGED: the
// kernel keeps a flag for this ioctl apart from the one its own media-event poll reads, so
// that poll takes nothing from it). `askable` is cleared by a drive that cannot tell (the
// ioctl fails: an old drive, one without the ioctl, one that went), which is then asked no
// more until it is opened again. A change counts only when `counts` is set; every answer
// sets it, so the first ask after an open or an arrival just clears the flag the kernel
// kept. A platform that runs out of memory gives no answer: nothing changes, and the next
// cycle asks again. Returns whether the disc in the drive is another one.
bool mediumSwapped(CPlatform& platform, int fd, bool& askable, bool& counts) {
    if (!askable) {
        return false;
    }
    int changed = -1;
    try {
        changed = platform.ioctl(fd, CDROM_MEDIA_CHANGED,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(CDSL_CURRENT)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (changed < 0) {
        askable = false;
        return false;
    }
    const bool swapped = counts && changed > 0;
    counts = true;
    return swapped;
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

// The loop follows the drive: a drive that does not open, or whose descriptor says it is
// gone, is closed and opened again at the next cycle (one attempt a cycle), so a USB drive
// plugged after the start, or pulled and plugged again under another name, is seen. A
// drive that went and one that came are told in one line each, once: a drive that opens
// but never answers is closed again without a word. Its events:
// - the tray opening: the disc released, (7, 0, 0, 17);
// - the tray closing: (7, 0, 0, 18) then (8, 0, 0, 0), whatever the drive then holds;
// - a disc arriving without a tray opening the monitor saw (slot loading, a tray moved
//   between two polls, a drive that came with a disc): CDS_DISC_OK after CDS_NO_DISC, or
//   after no drive, gives the closing's line and events once. The poll that sees the tray
//   close counts as the arrival of what it holds: only a later CDS_NO_DISC makes the next
//   disc news again;
// - a disc swapped while every poll says CDS_DISC_OK (a slot-loading drive, a quick
//   change): the drive's medium-change flag, asked each such cycle, gives the tray's
//   opening and closing, the disc released between them, once per change. The ask right
//   after an open and the first one after an arrival told otherwise only clear the flag;
// - the drive going: its disc released lazily, (7, 0, 0, 17) unless the tray was open.
// A disc in the drive at the start raises nothing: the host asks.
void CStorvane::discMonitorThread(CStorvane* owner) {
    if (owner == nullptr) {
        return;
    }
    CPlatform& platform = getPlatform();
    // Whether the drive's medium-change flag is asked, and whether a change it reports is
    // news (see mediumSwapped); both start afresh with each open.
    bool askMedium = false;
    bool mediumNews = false;
    const auto opened = [&](int descriptor) {
        askMedium = true;
        mediumNews = false;
        mediumSwapped(platform, descriptor, askMedium, mediumNews);
    };
    int fd = openDrive(platform);
    if (fd >= 0) {
        opened(fd);
    }
    int status = driveStatus(platform, fd);
    // The drive open and answering: only such a drive is told as gone, and one that
    // answers after it was not is told as come.
    bool answering = fd >= 0 && status != kDriveGone;
    bool trayOpen = status == CDS_TRAY_OPEN;
    // A disc that shows up now is news to the host.
    bool awaitingDisc = status == CDS_NO_DISC;
    {
        const StateLock lock(owner->m_stateMutex);
        owner->m_bTrayOpen = trayOpen;
    }
    // What the tray's opening does: the disc released, then the host told.
    const auto releaseAsTheTrayOpens = [owner] {
        std::printf("CUIDataInfo_DiscIsRemoved\n");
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
    };
    // What the tray's closing does: the host told of what the drive holds.
    const auto tellLoading = [owner] {
        std::printf("CUIDateInfo_LoadingDisc\n");
        {
            const StateLock lock(owner->m_stateMutex);
            owner->m_bTrayOpen = false;
        }
        owner->m_listenerCalls.notify(owner->m_lstDiscListeners, [](CDiscEventListener* listener) {
            listener->OnDiscEvent(7, 0, 0, 18);
            listener->OnDiscEvent(8, 0, 0, 0);
        });
    };
    // The kernel's words of block devices wake the poll early; without them it keeps its
    // pace alone, without a word (the USB monitor tells when they cannot be heard).
    std::unique_ptr<CDeviceEvents> events;
    try {
        events = platform.openDeviceEvents();
    } catch (const std::bad_alloc&) {
        events.reset();
    }
    while (owner->m_discMonitor.shouldRun()) {
        waitForNextPoll(platform, events, platform.monotonicMicroseconds() + kPollMilliseconds * 1000LL);
        // A cycle that runs out of memory ends early: the release keeps its records until
        // the next one, a notification stops; the next cycle goes on.
        try {
            if (fd < 0) {
                fd = openDrive(platform);
                if (fd < 0) {
                    continue;
                }
                opened(fd);
            }
            status = driveStatus(platform, fd);
            if (status == kDriveGone) {
                platform.closeDevice(fd);
                fd = -1;
                if (!answering) {
                    continue;
                }
                answering = false;
                std::printf(
                    "CStorvane::discMonitorThread() /dev/cdrom: the drive went; its disc is released\n");
                const bool told = trayOpen;
                trayOpen = false;
                awaitingDisc = true;
                {
                    const StateLock lock(owner->m_stateMutex);
                    owner->m_bTrayOpen = false;
                }
                owner->releaseDiscOfGoneDrive();
                if (!told) {
                    owner->m_listenerCalls.notify(
                        owner->m_lstDiscListeners,
                        [](CDiscEventListener* listener) { listener->OnDiscEvent(7, 0, 0, 17); });
                }
                continue;
            }
            if (status < 0) {
                continue;
            }
            if (!answering) {
                // A drive that comes is taken as it is, as at the start, except that it
                // held no disc before: one in it now arrives.
                std::printf("CStorvane::discMonitorThread() /dev/cdrom: a drive is there\n");
                answering = true;
                trayOpen = status == CDS_TRAY_OPEN;
                awaitingDisc = true;
                const StateLock lock(owner->m_stateMutex);
                owner->m_bTrayOpen = trayOpen;
            }
            if (!trayOpen && status == CDS_TRAY_OPEN) {
                trayOpen = true;
                releaseAsTheTrayOpens();
            } else if ((trayOpen && status != CDS_TRAY_OPEN) || (awaitingDisc && status == CDS_DISC_OK)) {
                trayOpen = false;
                awaitingDisc = false;
                // The flag's change is this arrival's, already told.
                mediumNews = false;
                tellLoading();
            } else if (status == CDS_NO_DISC) {
                awaitingDisc = true;
            }
            if (status == CDS_DISC_OK && mediumSwapped(platform, fd, askMedium, mediumNews)) {
                releaseAsTheTrayOpens();
                tellLoading();
            }
        } catch (const std::bad_alloc&) {
            continue;
        }
    }
    if (fd >= 0) {
        platform.closeDevice(fd);
    }
}
