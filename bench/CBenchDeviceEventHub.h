// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CDeviceEvents.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The bench platform's kernel announcements of block devices: what the bench announces
// reaches every source open at that moment, in order, and wakes its wait at once. A source
// waits on the monotonic clock (CLOCK_MONOTONIC, the platform's) until its deadline without
// waking in between, as a monitor waiting on the kernel's socket does, so an idle monitor
// pays for its polls only. Thread-safe; a source is used by the one thread that opened it
// and may outlive the hub's announcements but not the hub.
class CBenchDeviceEventHub {
public:
    std::unique_ptr<CDeviceEvents> open();
    // Appends `event` to every open source's queue and wakes their waits.
    void announce(const SDEVICE_EVENT& event);

private:
    struct SQueue {
        std::vector<SDEVICE_EVENT> events;
    };
    class CSource;

    std::mutex m_lock;
    std::condition_variable m_announced;
    // Guarded by m_lock; a source's queue lives as long as the source.
    std::vector<std::weak_ptr<SQueue>> m_queues;
};
