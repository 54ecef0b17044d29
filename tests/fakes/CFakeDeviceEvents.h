// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CDeviceEvents.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Announcements of block devices for a fake platform (the tests', the bench's): what is
// delivered reaches every source open at that moment, in order, and wakes its wait at once;
// a test may make the next wait of each open source end as lost or failed. A source is used
// by the one thread that opened it and must not outlive the hub. Thread-safe.
class CFakeDeviceEventHub {
public:
    using Clock = std::function<long long()>;

    // `clock`: the platform's monotonic clock; `realMicroseconds`: how many real
    // microseconds a wait for `fakeMicroseconds` of that clock lasts; `longestWait`: the
    // longest real wait before the clock is read again (short for a clock a test may speed
    // up or stop; for the real clock, no limit: a source then waits until its deadline
    // without waking in between, as one on the kernel's socket does).
    CFakeDeviceEventHub(Clock clock, std::function<long long(long long)> realMicroseconds,
                        long long longestWait = 1000)
        : m_clock(std::move(clock)), m_realMicroseconds(std::move(realMicroseconds)),
          m_nLongestWait(longestWait) {}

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
    long long m_nLongestWait;
    std::mutex m_lock;
    std::condition_variable m_delivered;
    std::vector<std::weak_ptr<SQueue>> m_queues;
};
