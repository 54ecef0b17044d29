// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStringLineReader.h"

#include <utility>

// Hands out a text held in memory piece by piece, with m_nPos marking where the next call resumes.
CStringLineReader::CStringLineReader(std::string text) : m_sText(std::move(text)) {}

bool CStringLineReader::readLine(char* buffer, int size) {
    if (size <= 0 || m_nPos >= m_sText.size()) {
        return false;
    }
    int n = 0;
    // One byte stays free for the terminator, so with size 4 the text "abcdef\n" comes out as
    // "abc", "def" and "\n".
    while (n < size - 1 && m_nPos < m_sText.size()) {
        const char c = m_sText[m_nPos++];
        buffer[n++] = c;
        if (c == '\n') {
            break;
        }
    }
    buffer[n] = '\0';
    return true;
}
