// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/SDISK_MEDIUM.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

// The number that the attribute `path` holds ("131072\n"), or -1.
long long readNumber(CPlatform& platform, const std::string& path) {
    const std::unique_ptr<CLineReader> reader = platform.openTextFile(path);
    char line[32] = "";
    // A sign or leading space, which strtoll would accept, is refused here, so -1 can only mean
    // failure.
    if (!reader || !reader->readLine(line, sizeof line) || line[0] < '0' || line[0] > '9') {
        return -1;
    }
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an earlier error would otherwise pass for an
    // overflow.
    errno = 0;
    const long long value = std::strtoll(line, &end, 10);
    if (errno != 0 || (*end != '\0' && *end != '\n')) {
        return -1;
    }
    return value;
}

} // namespace

bool SDISK_MEDIUM::replacedBy(const SDISK_MEDIUM& other) const {
    // A -1 on either side drops that comparison: sizes 0 and 131072 differ, while -1 and 131072
    // count as no change.
    return (llSectors >= 0 && other.llSectors >= 0 && llSectors != other.llSectors) ||
           (llDiskSeq >= 0 && other.llDiskSeq >= 0 && llDiskSeq != other.llDiskSeq);
}

SDISK_MEDIUM SDISK_MEDIUM::read(CPlatform& platform, const std::string& name) {
    SDISK_MEDIUM medium;
    medium.llSectors = readNumber(platform, "/sys/block/" + name + "/size");
    medium.llDiskSeq = readNumber(platform, "/sys/block/" + name + "/diskseq");
    return medium;
}
