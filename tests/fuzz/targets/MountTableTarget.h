// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CStringLineReader.h"
#include "storvane/partitions/MountTableParser.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <algorithm>
#include <cstdint>
#include <string>

// The input is a mount table. One record per piece the reader gives, every text inside its
// field; each line also goes through the line parser on its own, whatever its length.
inline int fuzzMountTable(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    CStringLineReader reader(text);
    const std::vector<SMOUNT_INFO> records = parseMountTable(reader);
    size_t pieces = 0;
    CStringLineReader pieceReader(text);
    char piece[256];
    while (pieceReader.readLine(piece, sizeof piece)) {
        ++pieces;
    }
    FUZZ_CHECK(records.size() == pieces);
    for (const SMOUNT_INFO& r : records) {
        FUZZ_CHECK(fuzzcheck::terminated(r.szDevice) && fuzzcheck::terminated(r.szMountPoint) &&
                   fuzzcheck::terminated(r.szFsType) && fuzzcheck::terminated(r.szOptions));
        FUZZ_CHECK(r.szDriveName[0] == '\0' && r.pNext == nullptr);
    }

    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        SMOUNT_INFO record;
        parseMountTableLine(line.c_str(), record);
        FUZZ_CHECK(fuzzcheck::terminated(record.szDevice) && fuzzcheck::terminated(record.szMountPoint) &&
                   fuzzcheck::terminated(record.szFsType) && fuzzcheck::terminated(record.szOptions));
        start = end + 1;
    }
    return 0;
}
