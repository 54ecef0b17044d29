// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CCommandInput.h"

void CCommandInput::add(const char* data, size_t size) {
    // The lines taken go once they are at least half of what is kept, so that each byte
    // is moved a bounded number of times.
    if (m_nStart > 0 && m_nStart >= m_sPending.size() - m_nStart) {
        m_sPending.erase(0, m_nStart);
        m_nScanned -= m_nStart;
        m_nStart = 0;
    }
    m_sPending.append(data, size);
}

bool CCommandInput::nextLine(std::string& line) {
    const size_t end = m_sPending.find('\n', m_nScanned);
    if (end == std::string::npos) {
        m_nScanned = m_sPending.size();
        return false;
    }
    take(end, line);
    m_nStart = end + 1;
    m_nScanned = m_nStart;
    return true;
}

bool CCommandInput::lastLine(std::string& line) {
    if (m_nStart >= m_sPending.size()) {
        return false;
    }
    take(m_sPending.size(), line);
    m_sPending.clear();
    m_nStart = 0;
    m_nScanned = 0;
    return true;
}

void CCommandInput::take(size_t end, std::string& line) {
    line.assign(m_sPending, m_nStart, end - m_nStart);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
}
