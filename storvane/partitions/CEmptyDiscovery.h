// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// The answer of the last partition discovery that left the mapping list empty, kept so
// that the operations after it need not run the partitioning tool again. The answer holds
// until something can have changed it: a disk came or went in /sys/block since the
// discovery began, or kBoundMicroseconds have passed since it ended (a disk that spun up,
// a tool that failed or hung). A discovery that leaves the mapping list with records
// drops it. Besides, it counts the discoveries that ended, whatever they found, so that an
// operation that waited for another thread's discovery can take that one's answer.
//
// Not thread-safe: its owner guards it (CStorvane: m_stateMutex, changed only while
// m_commandMutex is held too). Times are the platform's monotonic clock.
class CEmptyDiscovery {
public:
    static constexpr long long kBoundMicroseconds = 2000000;

    // A discovery that began while /sys/block listed `blockDevices` (BlockDeviceList.h)
    // ended at `endedAt` with the mapping list empty. Throws std::bad_alloc, with nothing
    // changed, when the list cannot be kept.
    void remember(long long endedAt, const std::string& blockDevices);
    // A discovery ended with records in the mapping list.
    void forget();
    // Whether the remembered empty answer still holds at `now`, /sys/block listing
    // `blockDevices`: false when none is remembered.
    bool holds(long long now, const std::string& blockDevices) const;
    // Discoveries ended so far (remember and forget each count one).
    unsigned long runs() const { return m_nRuns; }

private:
    bool m_bRemembered = false;
    long long m_nEndedAt = 0;
    std::string m_sBlockDevices;
    unsigned long m_nRuns = 0;
};
