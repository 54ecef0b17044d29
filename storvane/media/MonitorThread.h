#pragma once

#include <atomic>
#include <pthread.h>

// Starting and stopping one of the two monitor threads, of which at most one of each
// kind runs in a process (`running` is the process-wide flag of that kind). Called on
// host threads; the object that started a monitor is the one that stops it.

// Starts `body(owner)` on a new joinable thread stored in `thread`, unless a monitor of
// this kind runs already. true when this call started it; a thread that cannot be made
// leaves the flag cleared.
bool startMonitorThread(std::atomic<bool>& running, pthread_t& thread, void* (*body)(void*), void* owner);

// Clears the flag and waits for `thread` to end: true when it was running. Called on the
// monitor thread itself (by a listener), it detaches the thread instead of waiting.
bool stopMonitorThread(std::atomic<bool>& running, pthread_t thread);
