// SPDX-License-Identifier: Apache-2.0
#include "tests/allocation/FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Shared by every thread that allocates, hence the atomics. The operators at the end go through
// allocate and release, which keep these values, and the functions of failingallocator set and
// read them.
std::atomic<bool> g_counting{false};
std::atomic<long> g_counted{0};
std::atomic<long> g_failAt{0};
std::atomic<bool> g_failed{false};
// Unlike the others it is never reset and also moves while counting is off, so a test compares two
// readings.
std::atomic<long> g_alive{0};

// Whether this allocation is the one to fail.
bool failsNow() {
    if (!g_counting) {
        return false;
    }
    // Each thread gets its own number, so just one allocation can match. With g_failAt at 3, the
    // third fails and the fourth succeeds; 0 matches none, as the numbers start at 1.
    const long number = ++g_counted;
    if (number != g_failAt) {
        return false;
    }
    g_failed = true;
    return true;
}

void* allocate(std::size_t size) {
    if (failsNow()) {
        return nullptr;
    }
    // malloc may return null for size 0, which operator new would take for a failure.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++g_alive;
    }
    return block;
}

void release(void* block) {
    if (block != nullptr) {
        --g_alive;
        std::free(block);
    }
}

} // namespace

namespace failingallocator {

void start(long failAt) {
    g_counted = 0;
    g_failed = false;
    g_failAt = failAt;
    // Set last, so that no allocation is counted against the values of an earlier run.
    g_counting = true;
}

void pause() {
    g_counting = false;
}

void resume() {
    g_counting = true;
}

// Leaves g_failed and g_counted as they are, so failed() can still be asked afterwards.
long stop() {
    g_counting = false;
    g_failAt = 0;
    return g_counted;
}

bool failed() {
    return g_failed;
}

long alive() {
    return g_alive;
}

} // namespace failingallocator

void* operator new(std::size_t size) {
    void* block = allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size) {
    // Goes through the single-object form, so an array counts as one allocation.
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* block) noexcept {
    release(block);
}

void operator delete[](void* block) noexcept {
    release(block);
}

void operator delete(void* block, std::size_t) noexcept {
    release(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
