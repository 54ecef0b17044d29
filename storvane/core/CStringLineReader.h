// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CLineReader.h"

#include <string>

// A line reader over a text held in memory. The text may hold any bytes, NULs included;
// a NUL inside a line ends what a C-string reader of the buffer sees, as with fgets.
class CStringLineReader : public CLineReader {
public:
    explicit CStringLineReader(std::string text);
    bool readLine(char* buffer, int size) override;

private:
    std::string m_sText;
    size_t m_nPos = 0;
};
