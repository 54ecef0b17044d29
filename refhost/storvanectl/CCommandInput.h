// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

// The command lines of `watch --commands`, cut from standard input as it arrives in pieces
// of any size. Each byte is looked at once and each line copied once, so the time grows
// with the input's length, however long a line is. A line ends at "\n", which is taken
// away with a "\r" before it; at the end of the input, what follows the last "\n" is a
// line of its own. Used on one thread.
class CCommandInput {
public:
    // Adds the next `size` bytes of the input.
    void add(const char* data, size_t size);
    // The next whole line, false while none is complete.
    bool nextLine(std::string& line);
    // At the end of the input, after every whole line was taken: the rest, which no "\n"
    // ended; false when nothing is left.
    bool lastLine(std::string& line);

private:
    void take(size_t end, std::string& line);

    std::string m_sPending;
    size_t m_nStart = 0;   // where the next line begins in m_sPending
    size_t m_nScanned = 0; // m_sPending before this holds no "\n" of the next line
};
