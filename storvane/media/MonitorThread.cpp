/*
 * An atomic compare-and-swap on the caller's flag picks the one call that may create the thread
 * and the one that may end it, so concurrent calls cannot both act.
 */
#include "storvane/media/MonitorThread.h"

bool startMonitorThread(std::atomic<bool>& running, pthread_t& thread, void* (*body)(void*), void* owner) {
    bool stopped = false;
    if (!running.compare_exchange_strong(stopped, true)) {
        return false;
    }
    if (pthread_create(&thread, nullptr, body, owner) != 0) {
        running = false;
        return false;
    }
    return true;
}

bool stopMonitorThread(std::atomic<bool>& running, pthread_t thread) {
    bool wasRunning = true;
    if (!running.compare_exchange_strong(wasRunning, false)) {
        return false;
    }
    // A thread cannot join itself, so here it is detached.
    if (pthread_equal(pthread_self(), thread)) {
        pthread_detach(thread);
    } else {
        pthread_join(thread, nullptr);
    }
    return true;
}
