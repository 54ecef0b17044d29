// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/CEmptyDiscovery.h"

// Stores and checks one remembered empty answer; both ways of ending a discovery advance the run
// count.
void CEmptyDiscovery::remember(long long endedAt, const std::string& blockDevices) {
    // Copied first: if this throws, the other fields are still untouched.
    m_sBlockDevices = blockDevices;
    m_nEndedAt = endedAt;
    m_bRemembered = true;
    ++m_nRuns;
}

void CEmptyDiscovery::forget() {
    m_bRemembered = false;
    ++m_nRuns;
}

bool CEmptyDiscovery::holds(long long now, const std::string& blockDevices) const {
    return m_bRemembered && now - m_nEndedAt < kBoundMicroseconds && blockDevices == m_sBlockDevices;
}
