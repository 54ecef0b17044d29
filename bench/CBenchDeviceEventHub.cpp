// SPDX-License-Identifier: Apache-2.0
#include "bench/CBenchDeviceEventHub.h"

#include "bench/BenchSupport.h"

#include <algorithm>
#include <chrono>

class CBenchDeviceEventHub::CSource : public CDeviceEvents {
public:
    CSource(CBenchDeviceEventHub& hub, std::shared_ptr<SQueue> queue)
        : m_hub(hub), m_queue(std::move(queue)) {}

    EWait waitUntil(long long deadline, std::vector<SDEVICE_EVENT>& events) override {
        std::unique_lock<std::mutex> lock(m_hub.m_lock);
        for (;;) {
            if (!m_queue->events.empty()) {
                events.insert(events.end(), m_queue->events.begin(), m_queue->events.end());
                m_queue->events.clear();
                return EVENTS;
            }
            const long long remaining = deadline - nowMicroseconds();
            if (remaining <= 0) {
                return TIMED_OUT;
            }
            // steady_clock is CLOCK_MONOTONIC here: one wake-up at the deadline, or at an
            // announcement.
            m_hub.m_announced.wait_for(lock, std::chrono::microseconds(remaining));
        }
    }

private:
    CBenchDeviceEventHub& m_hub;
    std::shared_ptr<SQueue> m_queue;
};

std::unique_ptr<CDeviceEvents> CBenchDeviceEventHub::open() {
    const std::lock_guard<std::mutex> guard(m_lock);
    auto queue = std::make_shared<SQueue>();
    m_queues.erase(std::remove_if(m_queues.begin(), m_queues.end(),
                                  [](const std::weak_ptr<SQueue>& q) { return q.expired(); }),
                   m_queues.end());
    m_queues.push_back(queue);
    return std::make_unique<CSource>(*this, queue);
}

void CBenchDeviceEventHub::announce(const SDEVICE_EVENT& event) {
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        for (const std::weak_ptr<SQueue>& weak : m_queues) {
            if (const std::shared_ptr<SQueue> queue = weak.lock()) {
                queue->events.push_back(event);
            }
        }
    }
    m_announced.notify_all();
}
