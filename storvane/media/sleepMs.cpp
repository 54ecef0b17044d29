// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/sleepMs.h"

#include "storvane/core/Platform.h"

// Waits in stages against a fixed target time, so a sleep that ends early or late is corrected by
// the next clock reading. For 10 ms, the first timed sleep asks for 7000 microseconds.
void sleepMs(int ms) {
    CPlatform& platform = getPlatform();
    const long long target = platform.monotonicMicroseconds() + static_cast<long long>(ms) * 1000;
    for (;;) {
        const long long remaining = target - platform.monotonicMicroseconds();
        if (remaining <= 14) {
            return;
        }
        if (remaining < 1000) {
            continue;
        }
        if (remaining < 3000) {
            platform.yieldProcessor();
            continue;
        }
        platform.sleepMicroseconds(remaining - 3000);
    }
}
