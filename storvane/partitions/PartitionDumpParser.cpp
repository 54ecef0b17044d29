// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/PartitionDumpParser.h"

#include "storvane/partitions/FixedText.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// Turns a partition listing into records, one line at a time. parsePartitionDump carries two
// values from line to line, the layout set by the last heading and the last sector size, so those
// lines must come before the partition lines they affect. A line beginning with "/" goes either to
// parseByHeadings, which takes whole words in heading order, or to parsePartitionLine, which walks
// the characters and uses these column numbers as its state. Both fill a fresh record, and fields
// the line does not reach keep their defaults.
enum { COLUMN_DEVICE, COLUMN_BOOT, COLUMN_START, COLUMN_END, COLUMN_BLOCKS, COLUMN_ID, COLUMN_SYSTEM };

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The columns of today's layout, named by their headings.
enum EHeading {
    HEADING_DEVICE,
    HEADING_BOOT,
    HEADING_START,
    HEADING_END,
    HEADING_SECTORS,
    HEADING_ID,
    HEADING_TYPE,
    HEADING_OTHER
};

// How the partition lines under the last heading are read.
struct SLayout {
    bool bByHeadings = false; // false: the older layout's column rules
    std::vector<EHeading> columns;
};

// Low enough that one more step, value * 10 + 9, still fits in a long long, so readNumber can
// clamp after the arithmetic.
const long long kNumberLimit = 1LL << 52;

// The value of a character taken as a digit: its code less that of '0', a byte of 128 or
// more with its signed value, as on the 32-bit x86 appliance, on every architecture (char
// is unsigned on arm64).
int digitValue(char c) {
    return static_cast<signed char>(c) - '0';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The terminating null counts as an end, so the word scans need no length and cannot run past the
// text.
bool isLineEnd(char c) {
    return c == '\0' || c == '\n';
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) {
        ++p;
    }
    return p;
}

const char* wordEnd(const char* p) {
    while (!isLineEnd(*p) && !isBlank(*p)) {
        ++p;
    }
    return p;
}

bool beginsWith(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The length is compared first, so "Starts" or "Sta" does not pass for "Start".
bool wordIs(const char* begin, const char* end, const char* text) {
    const size_t length = std::strlen(text);
    return static_cast<size_t>(end - begin) == length && std::strncmp(begin, text, length) == 0;
}

// The decimal digits between begin and end as one number; other characters are ignored
// and the value stops growing at kNumberLimit.
long long readNumber(const char* begin, const char* end) {
    long long value = 0;
    for (const char* p = begin; p < end; ++p) {
        if (isDigit(*p)) {
            value = value * 10 + (*p - '0');
            if (value > kNumberLimit) {
                value = kNumberLimit;
            }
        }
    }
    return value;
}

// Only the upper bound is tested; callers pass results of readNumber, which are never negative.
int toInt(long long value) {
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

EHeading headingOf(const char* begin, const char* end) {
    const struct {
        const char* text;
        EHeading heading;
    } headings[] = {{"Device", HEADING_DEVICE}, {"Boot", HEADING_BOOT},       {"Start", HEADING_START},
                    {"End", HEADING_END},       {"Sectors", HEADING_SECTORS}, {"Id", HEADING_ID},
                    {"Type", HEADING_TYPE}};
    for (const auto& h : headings) {
        if (wordIs(begin, end, h.text)) {
            return h.heading;
        }
    }
    return HEADING_OTHER;
}

// A table heading is a line whose first word is "Device" and that names a "Start" column.
// One with a "Blocks" column is the older layout's. false (layout unchanged) for any other
// line.
bool readHeading(const char* line, SLayout& layout) {
    std::vector<EHeading> columns;
    bool hasStart = false;
    bool hasBlocks = false;
    for (const char* p = skipBlanks(line); !isLineEnd(*p); p = skipBlanks(p)) {
        const char* end = wordEnd(p);
        // A listing with CR LF line ends (one copied through Windows) ends its last heading
        // with the CR.
        const char* wordStop = end > p && end[-1] == '\r' ? end - 1 : end;
        columns.push_back(headingOf(p, wordStop));
        hasStart = hasStart || columns.back() == HEADING_START;
        hasBlocks = hasBlocks || wordIs(p, wordStop, "Blocks");
        p = end;
    }
    if (columns.empty() || columns.front() != HEADING_DEVICE || !hasStart) {
        return false;
    }
    layout.bByHeadings = !hasBlocks;
    layout.columns = hasBlocks ? std::vector<EHeading>() : columns;
    return true;
}

// The logical sector size of a "Sector size (logical/physical): 512 bytes / 4096 bytes"
// line, or 0 when the line is not one.
long long readSectorSize(const char* line) {
    if (!beginsWith(line, "Sector size")) {
        return 0;
    }
    const char* p = std::strchr(line, ':');
    if (p == nullptr) {
        return 0;
    }
    p = skipBlanks(p + 1);
    // Only the first word after the colon is read: "512 bytes / 4096 bytes" gives 512.
    return readNumber(p, wordEnd(p));
}

// Reads a partition line of today's layout word by word, in the order of the headings.
void parseByHeadings(const char* line, const std::vector<EHeading>& columns, long long sectorSize,
                     SPARTITION_INFO& record) {
    const char* p = line;
    for (const EHeading column : columns) {
        p = skipBlanks(p);
        if (isLineEnd(*p)) {
            return;
        }
        // A type name may hold several words, such as "Linux filesystem", so it takes the rest of
        // the line and ends the parse.
        if (column == HEADING_TYPE) {
            const char* end = p + std::strcspn(p, "\n");
            while (end > p && (isBlank(end[-1]) || end[-1] == '\r')) {
                --end;
            }
            copyToField(record.szSystem, " " + std::string(p, end));
            return;
        }
        const char* end = wordEnd(p);
        switch (column) {
        case HEADING_DEVICE:
            copyToField(record.szDevice, std::string(p, end));
            break;
        case HEADING_BOOT:
            // This continue belongs to the for loop and skips p = end. In "/dev/sdb1 2048 ..."
            // Boot sees "2048", leaves bBoot false, and Start then reads the same word.
            if (!wordIs(p, end, "*")) {
                continue; // no mark: the word is the next column's
            }
            record.bBoot = true;
            break;
        case HEADING_START:
            record.nStart = toInt(readNumber(p, end));
            break;
        case HEADING_END:
            record.nEnd = toInt(readNumber(p, end));
            break;
        case HEADING_SECTORS: {
            const long long sectors = readNumber(p, end);
            // The division comes before the multiplication so that the product stays within
            // kNumberLimit. 2048 sectors of 512 bytes give 1024 blocks; a single one rounds down
            // to 0. sectorSize must be positive, which parsePartitionDump ensures.
            record.nBlocks =
                sectors > kNumberLimit / sectorSize ? INT_MAX : toInt(sectors * sectorSize / 1024);
            break;
        }
        case HEADING_ID:
            copyToField(record.szId, std::string(p, end));
            break;
        default:
            break;
        }
        p = end;
    }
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
                record.nStart = appendDigit(record.nStart, digitValue(c));
            } else {
                record.bBoot = true;
            }
            break;
        case COLUMN_START:
            record.nStart = appendDigit(record.nStart, digitValue(c));
            break;
        case COLUMN_END:
            record.nEnd = appendDigit(record.nEnd, digitValue(c));
            break;
        case COLUMN_BLOCKS:
            if (isDigit(c)) {
                record.nBlocks = appendDigit(record.nBlocks, digitValue(c));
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

std::vector<SPARTITION_INFO> parsePartitionDump(CLineReader& reader, ESdaDisks sdaDisks) {
    std::vector<SPARTITION_INFO> records;
    SLayout layout;
    long long sectorSize = 512;
    char line[256];
    while (reader.readLine(line, sizeof line)) {
        if (line[0] != '/') {
            if (!readHeading(line, layout)) {
                const long long size = readSectorSize(line);
                // A size of 0 means no usable size was read, so the previous one stays; this also
                // keeps zero out of the division in parseByHeadings.
                sectorSize = size > 0 ? size : sectorSize;
            }
            continue;
        }
        // Must be new for each line, because parsePartitionLine appends digits to whatever numbers
        // the record already holds.
        SPARTITION_INFO record;
        if (layout.bByHeadings) {
            parseByHeadings(line, layout.columns, sectorSize, record);
        } else {
            parsePartitionLine(line, record);
        }
        // Tested after parsing because it needs szDevice; the text may stand anywhere in the name.
        if (sdaDisks == SDA_KEPT || std::strstr(record.szDevice, "sda") == nullptr) {
            records.push_back(record);
        }
    }
    return records;
}
