// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/CMonitorThread.h"

#include <algorithm>

// Joins leftover threads that have already exited, then claims the process-wide flag with a
// compare-exchange, so of two objects starting at once only one creates a thread. shouldRun
// compares against the handle stored here, and stop or finish later joins it.
bool CMonitorThread::start(void* (*body)(void*), void* owner) {
    const std::lock_guard<std::mutex> guard(m_lock);
    joinFinished();
    bool stopped = false;
    if (!m_running.compare_exchange_strong(stopped, true)) {
        return false;
    }
    // The lock is held until the handle is stored: the new thread's first shouldRun waits
    // for it.
    if (pthread_create(&m_handle, nullptr, body, owner) != 0) {
        m_running = false;
        return false;
    }
    m_bOwns = true;
    return true;
}

bool CMonitorThread::stop() {
    std::vector<pthread_t> ended;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (!m_bOwns) {
            return false;
        }
        // Room first, so that running out of memory leaves the monitor as it was.
        m_ended.reserve(m_ended.size() + 1);
        // Lets takeEnded append every waiting handle without allocating after the state has
        // changed.
        ended.reserve(m_ended.size() + 1);
        m_bOwns = false;
        m_running = false;
        m_ended.push_back(m_handle);
        takeEnded(ended);
    }
    // Joined with the lock released, because the monitor needs that lock in shouldRun to learn
    // that it must end.
    for (pthread_t thread : ended) {
        pthread_join(thread, nullptr);
    }
    return true;
}

// After a restart m_bOwns is true again but m_handle names the new thread, so the old one still
// gets false.
bool CMonitorThread::shouldRun() {
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_bOwns && pthread_equal(m_handle, pthread_self());
}

bool CMonitorThread::isRunning() {
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_bOwns;
}

void CMonitorThread::finish() {
    std::vector<pthread_t> ended;
    bool joinCurrent = false;
    pthread_t current{};
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (m_bOwns) {
            m_bOwns = false;
            m_running = false;
            joinCurrent = true;
            // A local copy instead of an entry in m_ended, so nothing here allocates.
            current = m_handle;
        }
        ended.swap(m_ended);
    }
    const pthread_t self = pthread_self();
    if (joinCurrent && !pthread_equal(current, self)) {
        pthread_join(current, nullptr);
    }
    for (pthread_t thread : ended) {
        if (!pthread_equal(thread, self)) {
            pthread_join(thread, nullptr);
        }
    }
}

void CMonitorThread::joinFinished() {
    const pthread_t self = pthread_self();
    m_ended.erase(std::remove_if(m_ended.begin(), m_ended.end(),
                                 [&](pthread_t thread) {
                                     // The test itself joins: 0 means the thread was reaped and
                                     // its handle can go, while a thread still running fails at
                                     // once, so start never blocks here.
                                     return !pthread_equal(thread, self) &&
                                            pthread_tryjoin_np(thread, nullptr) == 0;
                                 }),
                  m_ended.end());
}

void CMonitorThread::takeEnded(std::vector<pthread_t>& taken) {
    const pthread_t self = pthread_self();
    for (pthread_t thread : m_ended) {
        if (!pthread_equal(thread, self)) {
            taken.push_back(thread);
        }
    }
    // Drops exactly the handles just copied, so none is joined twice; the caller's own stays for a
    // later wait.
    m_ended.erase(std::remove_if(m_ended.begin(), m_ended.end(),
                                 [&](pthread_t thread) { return !pthread_equal(thread, self); }),
                  m_ended.end());
}
