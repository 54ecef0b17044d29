// SPDX-License-Identifier: Apache-2.0
#include "bench/yieldingSleepMs.h"

#include <time.h>

namespace {

// Waits against one fixed point on the monotonic clock, measuring what remains before each step,
// so a late or interrupted sleep does not add to the next.
long long monotonicMicroseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

} // namespace

void yieldingSleepMs(int ms) {
    const long long target = monotonicMicroseconds() + static_cast<long long>(ms) * 1000;
    for (;;) {
        const long long remaining = target - monotonicMicroseconds();
        if (remaining <= 14) {
            return;
        }
        if (remaining < 1000) {
            continue;
        }
        if (remaining < 3000) {
            const timespec zero = {0, 0};
            nanosleep(&zero, nullptr);
            continue;
        }
        const long long sleep = remaining - 3000;
        timespec duration;
        duration.tv_sec = static_cast<time_t>(sleep / 1000000);
        // tv_nsec must stay below one second: for 2500 ms, 2497000 µs are slept first, as 2 s and
        // 497000000 ns.
        duration.tv_nsec = static_cast<long>(sleep % 1000000) * 1000;
        nanosleep(&duration, nullptr);
    }
}
