// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/MountTableParser.h"

#include "storvane/partitions/FixedText.h"

// Splits mount table text into records one character at a time, with no temporary strings. A
// column counter picks the field that receives the character. The record is not cleared first and
// digits are added to the numbers it holds, so it must come in empty.
void parseMountTableLine(const char* line, SMOUNT_INFO& record) {
    int column = 0;
    size_t position = 0;
    for (size_t i = 0; line[i] != '\0' && line[i] != '\n'; ++i) {
        const char c = line[i];
        if (c == ' ') {
            // Only the first space after text ends a column, so leading spaces and runs count for
            // nothing: "a  b" puts b in column 1.
            if (column < 6 && i > 0 && line[i - 1] != ' ') {
                ++column;
                position = 0;
            }
            continue;
        }
        const bool digit = c >= '0' && c <= '9';
        switch (column) {
        case 0:
            appendToField(record.szDevice, position, c);
            break;
        case 1:
            appendToField(record.szMountPoint, position, c);
            break;
        case 2:
            appendToField(record.szFsType, position, c);
            break;
        case 3:
            appendToField(record.szOptions, position, c);
            break;
        case 4:
            if (digit) {
                // "10" becomes 1, then 1 * 10 + 0 = 10; characters other than digits are skipped.
                record.nDump = appendDigit(record.nDump, c - '0');
            }
            break;
        case 5:
            if (digit) {
                record.nPass = appendDigit(record.nPass, c - '0');
            }
            break;
        default:
            break;
        }
    }
}

std::vector<SMOUNT_INFO> parseMountTable(CLineReader& reader) {
    std::vector<SMOUNT_INFO> records;
    char line[256];
    while (reader.readLine(line, sizeof line)) {
        SMOUNT_INFO record;
        parseMountTableLine(line, record);
        records.push_back(record);
    }
    return records;
}
