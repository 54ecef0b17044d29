#include "storvane/partitions/PartitionDumpParser.h"

#include "storvane/partitions/FixedText.h"

#include <cstring>

namespace {

enum { COLUMN_DEVICE, COLUMN_BOOT, COLUMN_START, COLUMN_END, COLUMN_BLOCKS, COLUMN_ID, COLUMN_SYSTEM };

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void parsePartitionLine(const char* line, SPARTITION_INFO& record) {
    int column = COLUMN_DEVICE;
    size_t position = 0;
    for (size_t i = 0; line[i] != '\0' && line[i] != '\n'; ++i) {
        const char c = line[i];
        if (column < COLUMN_SYSTEM && c == ' ') {
            if (i > 0 && line[i - 1] != ' ') {
                ++column;
                position = 0;
            }
            continue;
        }
        switch (column) {
        case COLUMN_DEVICE:
            appendToField(record.szDevice, position, c);
            break;
        case COLUMN_BOOT:
            if (isDigit(c)) {
                column = COLUMN_START;
                record.nStart = appendDigit(record.nStart, c - '0');
            } else {
                record.bBoot = true;
            }
            break;
        case COLUMN_START:
            record.nStart = appendDigit(record.nStart, c - '0');
            break;
        case COLUMN_END:
            record.nEnd = appendDigit(record.nEnd, c - '0');
            break;
        case COLUMN_BLOCKS:
            if (isDigit(c)) {
                record.nBlocks = appendDigit(record.nBlocks, c - '0');
            }
            break;
        case COLUMN_ID:
            appendToField(record.szId, position, c);
            break;
        default:
            appendToField(record.szSystem, position, c);
            break;
        }
    }
}

std::vector<SPARTITION_INFO> parsePartitionDump(CLineReader& reader) {
    std::vector<SPARTITION_INFO> records;
    char line[256];
    while (reader.readLine(line, sizeof line)) {
        if (line[0] != '/') {
            continue;
        }
        SPARTITION_INFO record;
        parsePartitionLine(line, record);
        if (std::strstr(record.szDevice, "sda") == nullptr) {
            records.push_back(record);
        }
    }
    return records;
}
