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

TEST(SleepMsTest, ARealWaitLastsAsLongAsAsked) {
    CPosixPlatform posix;
    CPlatformScope scope(posix);
    for (int i = 0; i < 5; ++i) {
        const long long before = posix.monotonicMicroseconds();
        sleepMs(20);
        const long long slept = posix.monotonicMicroseconds() - before;
        EXPECT_GE(slept, 20000 - kSleepMsMarginMicroseconds);
        // Generous: a loaded machine under a sanitizer or an emulator may wake it late.
        EXPECT_LT(slept, 20000 + 2000000);
    }
}

} // namespace
