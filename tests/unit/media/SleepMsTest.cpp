// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/sleepMs.h"
#include "storvane/core/CPlatformWrapper.h"
#include "storvane/core/CPosixPlatform.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

namespace {

// A clock that only moves when it is read (1 microsecond), slept on (the time asked plus
// an overshoot) or yielded on (400 microseconds); it records what sleepMs did.
class CScriptedClock : public CPlatformWrapper {
public:
    CScriptedClock(CPlatform& target, long long start) : CPlatformWrapper(target), m_nNow(start) {}

    long long monotonicMicroseconds() override { return ++m_nNow; }
    void sleepMicroseconds(long long microseconds) override {
        m_sleeps.push_back(microseconds);
        m_nNow += microseconds + 50;
    }
    void yieldProcessor() override {
        ++m_nYields;
        m_nNow += 400;
    }

    long long m_nNow;
    std::vector<long long> m_sleeps;
    int m_nYields = 0;
};

TEST(SleepMsTest, OneTimedSleepThenYieldingThenSpinningToTheTarget) {
    CFakePlatform fake;
    // Start just before a multiple of 4096 seconds: the wait must not end early there.
    const long long start = 4096LL * 1000000 - 100000;
    CScriptedClock clock(fake, start);
    CPlatformScope scope(clock);

    sleepMs(500);
    const long long target = start + 1 + 500000;
    ASSERT_EQ(1u, clock.m_sleeps.size());
    EXPECT_GT(clock.m_sleeps[0], 496900);
    EXPECT_LE(clock.m_sleeps[0], 497000);
    EXPECT_GE(clock.m_nYields, 1);
    EXPECT_LE(clock.m_nYields, 5);
    // It returned as soon as at most 14 microseconds remained.
    EXPECT_GE(clock.m_nNow, target - 14);
    EXPECT_LE(clock.m_nNow, target - 13);
}

TEST(SleepMsTest, ZeroOrLessReturnsAtOnce) {
    CFakePlatform fake;
    CScriptedClock clock(fake, 1000);
    CPlatformScope scope(clock);
    sleepMs(0);
    sleepMs(-5);
    EXPECT_TRUE(clock.m_sleeps.empty());
    EXPECT_EQ(0, clock.m_nYields);
    EXPECT_EQ(1004, clock.m_nNow);
}

TEST(SleepMsTest, ARealWaitLastsAsLongAsAsked) {
    CPosixPlatform posix;
    CPlatformScope scope(posix);
    const long long before = posix.monotonicMicroseconds();
    sleepMs(20);
    EXPECT_GE(posix.monotonicMicroseconds() - before, 20000 - 14);
}

} // namespace
