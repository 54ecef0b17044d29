// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CDeviceEvents.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The fake platform's announcements of block devices: what a test delivers reaches every
// source open at that moment, in order; a test may make the next wait of each open source
// end as lost or failed. Thread-safe.
class CFakeDeviceEventHub {
public:
    using Clock = std::function<long long()>;

    // `clock`: the platform's monotonic clock; `realMicroseconds`: how many real
    // microseconds a wait for `fakeMicroseconds` of that clock lasts.
    CFakeDeviceEventHub(Clock clock, std::function<long long(long long)> realMicroseconds)
        : m_clock(std::move(clock)), m_realMicroseconds(std::move(realMicroseconds)) {}

    std::unique_ptr<CDeviceEvents> open();
    void deliver(const SDEVICE_EVENT& event);
    // The next wait of each open source returns `outcome` (LOST or FAILED, with errno EIO).
    void endNextWaits(CDeviceEvents::EWait outcome);
    // Sources open now.
    int openSources();

private:
    struct SQueue {
        std::vector<SDEVICE_EVENT> events;
        CDeviceEvents::EWait pending = CDeviceEvents::TIMED_OUT;
    };
    class CSource;

    Clock m_clock;
    std::function<long long(long long)> m_realMicroseconds;
    std::mutex m_lock;
    std::condition_variable m_delivered;
    std::vector<std::weak_ptr<SQueue>> m_queues;
};
