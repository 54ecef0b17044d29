// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

// Guards the object's listener lists and their counts against the monitor threads that
// walk them, and knows which listener calls are in flight, so that a listener is never
// called after its removal has returned.
//
// A notification copies the list under the lock and calls each listener outside it,
// checking just before each call that the listener is still registered. Removal waits
// until no call to that listener is in flight on another thread; a listener that removes
// itself (or another one) from inside a call does not wait for itself. No lock is held
// while a listener runs, so a listener may call any operation of the object. add and
// notify let std::bad_alloc through with nothing changed (a notification then stops);
// remove and count never allocate.
class CListenerCalls {
public:
    template <typename L> void add(std::list<L*>& listeners, int& count, L* listener) {
        std::lock_guard<std::mutex> guard(m_lock);
        listeners.push_back(listener);
        ++count;
    }

    template <typename L> void remove(std::list<L*>& listeners, int& count, L* listener) {
        std::unique_lock<std::mutex> guard(m_lock);
        if (count > 0) {
            --count;
        }
        listeners.remove(listener);
        const std::thread::id self = std::this_thread::get_id();
        m_callDone.wait(guard, [&] {
            return std::none_of(m_inFlight.begin(), m_inFlight.end(), [&](const SCall& call) {
                return call.pListener == listener && call.thread != self;
            });
        });
    }

    // The count as it stands now.
    int count(const int& count) {
        std::lock_guard<std::mutex> guard(m_lock);
        return count;
    }

    // Calls `call(listener)` on each listener in list order; a listener listed twice is
    // called twice.
    template <typename L, typename F> void notify(std::list<L*>& listeners, F call) {
        std::unique_lock<std::mutex> guard(m_lock);
        const std::vector<L*> snapshot(listeners.begin(), listeners.end());
        for (L* listener : snapshot) {
            if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
                continue;
            }
            m_inFlight.push_back(SCall{listener, std::this_thread::get_id()});
            guard.unlock();
            call(listener);
            guard.lock();
            m_inFlight.erase(std::find_if(m_inFlight.begin(), m_inFlight.end(), [&](const SCall& c) {
                return c.pListener == listener && c.thread == std::this_thread::get_id();
            }));
            m_callDone.notify_all();
        }
    }

private:
    struct SCall {
        const void* pListener;
        std::thread::id thread;
    };

    std::mutex m_lock;
    std::condition_variable m_callDone;
    std::vector<SCall> m_inFlight;
};
