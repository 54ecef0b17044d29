// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/CFakeDeviceEvents.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

// Gives each open source its own event queue and lets the hub fill them all. The source owns its
// queue and the hub keeps only a weak pointer, so destroying a source is enough to unsubscribe it.
// One hub mutex guards all queues, and one condition variable wakes all waiting sources.
class CFakeDeviceEventHub::CSource : public CDeviceEvents {
public:
    CSource(CFakeDeviceEventHub& hub, std::shared_ptr<SQueue> queue)
        : m_hub(hub), m_queue(std::move(queue)) {}

    EWait waitUntil(long long deadline, std::vector<SDEVICE_EVENT>& events) override {
        std::unique_lock<std::mutex> lock(m_hub.m_lock);
        for (;;) {
            // TIMED_OUT doubles as "nothing pending". A forced outcome is used once and comes
            // before queued events, which stay for the next wait.
            if (m_queue->pending != TIMED_OUT) {
                const EWait outcome = m_queue->pending;
                m_queue->pending = TIMED_OUT;
                errno = EIO;
                return outcome;
            }
            if (!m_queue->events.empty()) {
                events.insert(events.end(), m_queue->events.begin(), m_queue->events.end());
                m_queue->events.clear();
                return EVENTS;
            }
            // Queued events were checked first, so a deadline already past still collects them.
            // The clock runs with the hub's mutex held and must not call the hub.
            const long long remaining = deadline - m_hub.m_clock();
            if (remaining <= 0) {
                return TIMED_OUT;
            }
            // At least 1 microsecond and at most m_nLongestWait: a converted 5000 with a limit of
            // 1000 sleeps 1000, then the loop checks everything again, which also absorbs spurious
            // wakeups.
            const long long real =
                std::max(1LL, std::min(m_hub.m_realMicroseconds(remaining), m_hub.m_nLongestWait));
            m_hub.m_delivered.wait_for(lock, std::chrono::microseconds(real));
        }
    }

private:
    CFakeDeviceEventHub& m_hub;
    std::shared_ptr<SQueue> m_queue;
};

std::unique_ptr<CDeviceEvents> CFakeDeviceEventHub::open() {
    const std::lock_guard<std::mutex> guard(m_lock);
    auto queue = std::make_shared<SQueue>();
    // Queues of destroyed sources are removed only here; the other methods skip them.
    m_queues.erase(std::remove_if(m_queues.begin(), m_queues.end(),
                                  [](const std::weak_ptr<SQueue>& q) { return q.expired(); }),
                   m_queues.end());
    m_queues.push_back(queue);
    return std::make_unique<CSource>(*this, queue);
}

void CFakeDeviceEventHub::deliver(const SDEVICE_EVENT& event) {
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        for (const std::weak_ptr<SQueue>& weak : m_queues) {
            if (const std::shared_ptr<SQueue> queue = weak.lock()) {
                queue->events.push_back(event);
            }
        }
    }
    // All sources share this condition variable, so waking just one could leave another asleep
    // with an event queued.
    m_delivered.notify_all();
}

void CFakeDeviceEventHub::endNextWaits(CDeviceEvents::EWait outcome) {
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        for (const std::weak_ptr<SQueue>& weak : m_queues) {
            if (const std::shared_ptr<SQueue> queue = weak.lock()) {
                queue->pending = outcome;
            }
        }
    }
    m_delivered.notify_all();
}

int CFakeDeviceEventHub::openSources() {
    const std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(std::count_if(m_queues.begin(), m_queues.end(),
                                          [](const std::weak_ptr<SQueue>& q) { return !q.expired(); }));
}
