// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <vector>

// One of an object's two monitor threads: starting it, asking it to end and waiting for
// it. At most one monitor of each kind runs in a process (`running`, the process-wide
// flag of that kind), and the object that started it is the one that stops it.
//
// A stop may be asked on any thread, the monitor's own included (one of its listeners):
// the monitor does no further work once its current step is done, and a thread that
// cannot wait for itself leaves the wait to a later stop or start on another thread, or
// to finish(). A start after a stop makes a new thread; the old one is no longer the
// current monitor and ends at its next check, so two monitors never work side by side.
// Each monitor asks shouldRun() before every step.
//
// Thread-safe; allocates only in stop(), which fails before changing anything when
// memory runs out. `running` and `handle` outlive the object; finish() runs before the
// owner of the monitor goes away.
class CMonitorThread {
public:
    CMonitorThread(std::atomic<bool>& running, pthread_t& handle) : m_running(running), m_handle(handle) {}
    CMonitorThread(const CMonitorThread&) = delete;
    CMonitorThread& operator=(const CMonitorThread&) = delete;

    // Starts `body(owner)` on a new joinable thread kept in the handle, unless a monitor
    // of this kind runs already in the process: true when this call started it. A thread
    // that cannot be made leaves the flag cleared.
    bool start(void* (*body)(void*), void* owner);

    // Asks this object's monitor to end and waits for it, unless called on that thread
    // itself: true when it was running.
    bool stop();

    // For the monitor thread: whether it is still this object's current monitor and
    // meant to run.
    bool shouldRun();

    // For any thread: whether this object has a monitor that is meant to run.
    bool isRunning();

    // Ends this object's monitor if it runs and waits for every thread it started. Never
    // called on one of those threads.
    void finish();

private:
    // Joins the threads of m_ended that have ended already, the calling one aside. Call
    // with m_lock held.
    void joinFinished();
    // Moves the threads of m_ended that the calling thread may wait for (all but itself)
    // into `taken`, which has room for them. Call with m_lock held.
    void takeEnded(std::vector<pthread_t>& taken);

    std::atomic<bool>& m_running;
    pthread_t& m_handle;
    std::mutex m_lock;
    bool m_bOwns = false;
    // Threads asked to end and not yet waited for.
    std::vector<pthread_t> m_ended;
};
