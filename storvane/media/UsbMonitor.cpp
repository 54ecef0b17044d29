// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/host/CUsbEventListener.h"
#include "storvane/media/MonitorFlags.h"
#include "storvane/media/UsbSlotNames.h"
#include "storvane/media/sleepMs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

std::atomic<bool> g_bUsbMonitorRunning{false};

namespace {

const int kPollMilliseconds = 100;
// Codes for OnUsbEvent, which also tell the type behind its pointer: a bool for kEventChanged, an
// int disk index for the other two.
const int kEventChanged = 36;
const int kEventMounted = 37;
const int kEventUnmounted = 38;

void* usbMonitorEntry(void* owner) {
    CStorvane::usbMonitorThread(static_cast<CStorvane*>(owner));
    return nullptr;
}

} // namespace

void CStorvane::startUsbMonitor() {
    {
        // Until the new monitor's first scan, discovery reads /sys/block itself.
        const StateLock lock(m_stateMutex);
        m_bBlockDevicesScanned = false;
    }
    forgetUsbDisks();
    m_usbMonitor.start(&usbMonitorEntry, this);
}

// Running out of memory leaves the monitor running.
void CStorvane::stopUsbMonitor() {
    // With listeners still registered the monitor keeps running, so they have to be removed first.
    if (m_listenerCalls.count(m_nUsbListenerCount) != 0) {
        return;
    }
    bool stopped = false;
    try {
        stopped = m_usbMonitor.stop();
    } catch (const std::bad_alloc&) {
        return;
    }
    // A call that stopped nothing leaves the disks mounted.
    if (stopped) {
        unmountPresentUsbDevices();
    }
}

void CStorvane::unmountPresentUsbDevices() {
    // Running out of memory ends the unmounts; the table is emptied all the same.
    try {
        std::vector<int> present;
        {
            const StateLock lock(m_stateMutex);
            // A mounted disk whose departure the monitor saw but was stopped before it acted
            // on is unmounted too: nothing of it stays mounted or recorded.
            for (const SUSB_SLOT& slot : m_vecUsbSlots) {
                if (slot.bPresent || (slot.bChanged && slot.bMounted)) {
                    present.push_back(slot.nIndex);
                }
            }
        }
        for (int index : present) {
            unmountUsbDevice(index);
        }
    } catch (const std::bad_alloc&) {
        std::printf("Out of memory: USB disks left mounted\n");
    }
    const StateLock lock(m_stateMutex);
    m_vecUsbSlots.clear();
}

// Running out of memory registers nothing.
void CStorvane::addUsbListener(CUsbEventListener* listener) {
    try {
        m_listenerCalls.add(m_lstUsbListeners, m_nUsbListenerCount, listener);
    } catch (const std::bad_alloc&) {
        return;
    }
}

void CStorvane::removeUsbListener(CUsbEventListener* listener) {
    m_listenerCalls.remove(m_lstUsbListeners, m_nUsbListenerCount, listener);
}

// The scan every 100 ms, woken early when the kernel announces a block device; the scan
// decides what changed.
void CStorvane::usbMonitorThread(CStorvane* owner) {
    if (owner == nullptr) {
        return;
    }
    CPlatform& platform = getPlatform();
    std::unique_ptr<CDeviceEvents> events;
    try {
        events = platform.openDeviceEvents();
        if (!events) {
            std::printf("CStorvane::usbMonitorThread() the kernel's device events cannot be heard (%s); "
                        "the disks are looked for every %d ms\n",
                        std::strerror(errno), kPollMilliseconds);
        }
    } catch (const std::bad_alloc&) {
        std::printf("Out of memory in the USB monitor\n");
    }
    bool toldLost = false;
    std::vector<SDEVICE_EVENT> heard;
    while (owner->m_usbMonitor.shouldRun()) {
        // A cycle that runs out of memory ends early; the next one goes on.
        try {
            if (owner->scanUsbDevices()) {
                owner->actOnUsbChanges();
            }
            const long long next = platform.monotonicMicroseconds() + kPollMilliseconds * 1000LL;
            if (!events) {
                owner->noteDeviceEvents(CDeviceEvents::FAILED, heard);
                sleepMs(kPollMilliseconds);
                continue;
            }
            heard.clear();
            const CDeviceEvents::EWait outcome = events->waitUntil(next, heard);
            if (outcome == CDeviceEvents::LOST && !toldLost) {
                std::printf("CStorvane::usbMonitorThread() the kernel's device events were lost; every disk "
                            "is looked at again\n");
                toldLost = true;
            } else if (outcome == CDeviceEvents::FAILED) {
                std::printf(
                    "CStorvane::usbMonitorThread() the kernel's device events cannot be heard any more "
                    "(%s); the disks are looked for every %d ms\n",
                    std::strerror(errno), kPollMilliseconds);
                events.reset();
            }
            owner->noteDeviceEvents(outcome, heard);
        } catch (const std::bad_alloc&) {
            std::printf("Out of memory in the USB monitor\n");
            sleepMs(kPollMilliseconds);
        }
    }
}

void CStorvane::actOnUsbChanges() {
    for (size_t i = 0;; ++i) {
        // A monitor stopped by a listener acts on nothing more; a new one finds the disks again.
        if (!m_usbMonitor.shouldRun()) {
            return;
        }
        SUSB_SLOT slot;
        {
            const StateLock lock(m_stateMutex);
            if (i >= m_vecUsbSlots.size()) {
                break;
            }
            slot = m_vecUsbSlots[i];
        }
        if (!slot.bChanged) {
            continue;
        }
        // Up to two events: a card replaced in its reader is unmounted, then mounted.
        int events[2] = {0, 0};
        if (slot.bPresent && slot.bReplaced) {
            if (slot.bMounted) {
                events[0] = unmountUsbDevice(slot.nIndex) == 0 ? kEventUnmounted : 0;
                const StateLock lock(m_stateMutex);
                SUSB_SLOT* current = findUsbSlot(slot.nIndex);
                if (current != nullptr) {
                    current->bPresent = true;
                }
            }
            events[1] = mountUsbDevice(slot.nIndex) == 0 ? kEventMounted : 0;
        } else if (slot.bPresent && !slot.bMounted) {
            events[0] = mountUsbDevice(slot.nIndex) == 0 ? kEventMounted : 0;
        } else if (!slot.bPresent && slot.bMounted) {
            events[0] = unmountUsbDevice(slot.nIndex) == 0 ? kEventUnmounted : 0;
        } else if (!slot.bPresent) {
            removeUsbMountPoint(slot.nIndex);
        }
        // A card of the PC's slot has no USB slot for a host to look up: 36 alone tells it.
        for (const int event : events) {
            if (event == 0 || isCardSlot(slot.nIndex)) {
                continue;
            }
            m_listenerCalls.notify(m_lstUsbListeners, [&](CUsbEventListener* listener) {
                int index = slot.nIndex;
                listener->OnUsbEvent(event, &index);
            });
        }
        const StateLock lock(m_stateMutex);
        if (i < m_vecUsbSlots.size()) {
            m_vecUsbSlots[i].bChanged = false;
            m_vecUsbSlots[i].bReplaced = false;
        }
    }
    if (!m_usbMonitor.shouldRun()) {
        return;
    }
    m_listenerCalls.notify(m_lstUsbListeners, [](CUsbEventListener* listener) {
        bool changed = true;
        listener->OnUsbEvent(kEventChanged, &changed);
    });
}
