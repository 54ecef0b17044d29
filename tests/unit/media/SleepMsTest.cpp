// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/sleepMs.h"
#include "storvane/core/CPosixPlatform.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

namespace {

// sleepMs may end this much before the time asked, on the platform's monotonic clock.
constexpr long long kMarginMicroseconds = 14;
// How much longer than asked a wait may last here: far more than a loaded machine, the
// sanitizers or an emulator delay a thread, far less than a wait taken in the wrong unit.
// It catches a wait that overruns by far, never a slow one.
constexpr long long kLateMicroseconds = 2000000;

// How long sleepMs(ms), on the platform installed, took on `clock`.
long long timedWait(CPlatform& clock, int ms) {
    const long long before = clock.monotonicMicroseconds();
    sleepMs(ms);
    return clock.monotonicMicroseconds() - before;
}

void expectWaitOf(long long took, int ms, const std::string& what) {
    EXPECT_GE(took, ms * 1000LL - kMarginMicroseconds) << what;
    EXPECT_LT(took, ms * 1000LL + kLateMicroseconds) << what;
}

// On the real clock: waits under a millisecond, of a few and of many; none and a negative
// one return at once.
TEST(SleepMsTest, ARealWaitLastsAsLongAsAskedAndNotMuchLonger) {
    CPosixPlatform posix;
    CPlatformScope scope(posix);
    for (int ms : {1, 2, 3, 4, 20, 120}) {
        expectWaitOf(timedWait(posix, ms), ms, std::to_string(ms) + " ms");
    }
    for (int ms : {0, -5}) {
        EXPECT_LT(timedWait(posix, ms), kLateMicroseconds) << ms << " ms";
    }
}

// On a clock that reads far from zero (a PC that has been up for long, or a platform whose
// clock starts elsewhere) the wait is the same, also across the values where 32-bit
// microseconds or seconds in 4096 would wrap: the clock is the fake's, running at real
// speed, put 5 ms before each value.
TEST(SleepMsTest, AWaitAcrossLargeClockValuesLastsAsLongAsAsked) {
    const long long values[] = {1LL << 31, 1LL << 32, 4096LL * 1000000, 4096LL * 1000000 * 1000, 1LL << 52};
    for (const long long value : values) {
        CFakePlatform fake;
        fake.setClockSpeed(1);
        CPlatformScope scope(fake);
        fake.advanceClock(value - 5000 - fake.monotonicMicroseconds());
        expectWaitOf(timedWait(fake, 20), 20, "across " + std::to_string(value));
    }
}

} // namespace
