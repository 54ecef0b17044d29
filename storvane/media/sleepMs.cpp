// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/sleepMs.h"

#include "storvane/core/Platform.h"

void sleepMs(int ms) {
    CPlatform& platform = getPlatform();
    const long long target = platform.monotonicMicroseconds() + static_cast<long long>(ms) * 1000;
    // A signal may end the sleep early: it is begun again for what remains.
    while (target - platform.monotonicMicroseconds() > kSleepMsMarginMicroseconds) {
        platform.sleepUntilMicroseconds(target);
    }
}
