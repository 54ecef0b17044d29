// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/sleepMs.h"
#include "storvane/core/CPlatformWrapper.h"
#include "storvane/core/CPosixPlatform.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

namespace {

// A clock that moves only when it is slept on. Each sleep ends where the script says,
// relative to its target (negative: early, as a signal ends it), then at the target.
class CScriptedClock : public CPlatformWrapper {
public:
    CScriptedClock(CPlatform& target, long long start, std::vector<long long> ends)
        : CPlatformWrapper(target), m_nNow(start), m_ends(std::move(ends)) {}

    long long monotonicMicroseconds() override { return m_nNow; }
    void sleepUntilMicroseconds(long long target) override {
        ++m_nSleeps;
        const long long end = m_ends.empty() ? 0 : m_ends.front();
        if (!m_ends.empty()) {
            m_ends.erase(m_ends.begin());
        }
        m_nNow = std::max(m_nNow, target + end);
    }

    long long m_nNow;
    std::vector<long long> m_ends;
    int m_nSleeps = 0;
};

// sleepMs returns at its target, never earlier than its margin, however the sleeps end:
// early ones are slept again for what remains, one late one is not made up for. Asked for
// nothing, it sleeps not at all.
TEST(SleepMsTest, ReturnsAtTheTargetNeverEarlierThanItsMargin) {
    struct SCase {
        const char* szName;
        int nMs;
        std::vector<long long> vecEnds;
        long long llReturnFromTarget;
    };
    const SCase cases[] = {
        {"a sleep that ends at its target", 500, {0}, 0},
        {"a sleep that ends late", 500, {900}, 900},
        {"signals end the first sleeps early", 500, {-400000, -300, -15}, 0},
        {"an end within the margin is the end", 500, {-14}, -14},
        {"nothing asked", 0, {}, 0},
        {"less than nothing asked", -5, {}, 0},
    };
    CFakePlatform fake;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        // Just before a multiple of 4096 seconds: the wait must not end early there.
        const long long start = 4096LL * 1000000 - 100000;
        CScriptedClock clock(fake, start, c.vecEnds);
        CPlatformScope scope(clock);
        sleepMs(c.nMs);
        const long long target = start + std::max(0, c.nMs) * 1000LL;
        EXPECT_EQ(c.llReturnFromTarget, clock.m_nNow - target);
        EXPECT_EQ(c.nMs <= 0, clock.m_nSleeps == 0);
    }
}

// sleepMs may end this much before the time asked, on the platform's monotonic clock.
constexpr long long kMarginMicroseconds = kSleepMsMarginMicroseconds;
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
