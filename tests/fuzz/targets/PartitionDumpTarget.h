// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CStringLineReader.h"
#include "storvane/partitions/PartitionDumpParser.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

// The input is a partitioning tool's listing, in any layout. Every record must keep its texts
// inside their fields and leave out the fixed disk; reading the same text twice gives the
// same records, no more than there are pieces that begin with "/". Each line also goes
// through the older layout's line parser on its own, whatever its length.
inline int fuzzPartitionDump(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    CStringLineReader reader(text);
    const std::vector<SPARTITION_INFO> records = parsePartitionDump(reader, SDA_LEFT_OUT);
    CStringLineReader again(text);
    const std::vector<SPARTITION_INFO> second = parsePartitionDump(again, SDA_LEFT_OUT);

    size_t pieces = 0;
    CStringLineReader pieceReader(text);
    char piece[256];
    while (pieceReader.readLine(piece, sizeof piece)) {
        pieces += piece[0] == '/' ? 1 : 0;
    }
    FUZZ_CHECK(records.size() <= pieces);
    FUZZ_CHECK(second.size() == records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const SPARTITION_INFO& r = records[i];
        FUZZ_CHECK(fuzzcheck::terminated(r.szDevice));
        FUZZ_CHECK(fuzzcheck::terminated(r.szId));
        FUZZ_CHECK(fuzzcheck::terminated(r.szSystem));
        FUZZ_CHECK(std::strstr(r.szDevice, "sda") == nullptr);
        const SPARTITION_INFO& s = second[i];
        FUZZ_CHECK(std::strcmp(r.szDevice, s.szDevice) == 0 && std::strcmp(r.szId, s.szId) == 0 &&
                   std::strcmp(r.szSystem, s.szSystem) == 0 && r.bBoot == s.bBoot && r.nStart == s.nStart &&
                   r.nEnd == s.nEnd && r.nBlocks == s.nBlocks);
    }

    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        SPARTITION_INFO record;
        parsePartitionLine(line.c_str(), record);
        FUZZ_CHECK(fuzzcheck::terminated(record.szDevice));
        FUZZ_CHECK(fuzzcheck::terminated(record.szId));
        FUZZ_CHECK(fuzzcheck::terminated(record.szSystem));
        start = end + 1;
    }
    return 0;
}
