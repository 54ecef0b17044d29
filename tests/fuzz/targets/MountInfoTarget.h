// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CStringLineReader.h"
#include "storvane/partitions/MountInfoParser.h"
#include "tests/fuzz/targets/FuzzCheck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzmountinfo {

// A text escaped as the kernel writes a path: space, tab, newline and backslash as "\ooo".
inline std::string escape(const std::string& text) {
    static const char kDigits[] = "01234567";
    std::string escaped;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const unsigned char byte = static_cast<unsigned char>(c);
            escaped += '\\';
            escaped += kDigits[byte >> 6];
            escaped += kDigits[(byte >> 3) & 7];
            escaped += kDigits[byte & 7];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

inline bool same(const SKERNEL_MOUNT& a, const SKERNEL_MOUNT& b) {
    return a.sMountPoint == b.sMountPoint && a.sSource == b.sSource && a.sFsType == b.sFsType &&
           a.sMountOptions == b.sMountOptions && a.sSuperOptions == b.sSuperOptions;
}

} // namespace fuzzmountinfo

// The input is a kernel mount table. No more mounts than lines, each with a mount point, a
// type and both option lists beginning with the mode; reading the text again gives the same
// mounts; a mount written back in the kernel's format reads back the same; the read-only
// test agrees with the option test; the mount found at a mount point is the last with it.
inline int fuzzMountInfo(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    CStringLineReader reader(text);
    const std::vector<SKERNEL_MOUNT> mounts = parseMountInfo(reader);
    CStringLineReader again(text);
    const std::vector<SKERNEL_MOUNT> second = parseMountInfo(again);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) +
                         (text.empty() || text.back() == '\n' ? 0 : 1);
    FUZZ_CHECK(mounts.size() <= lines);
    FUZZ_CHECK(second.size() == mounts.size());

    for (size_t i = 0; i < mounts.size(); ++i) {
        const SKERNEL_MOUNT& m = mounts[i];
        FUZZ_CHECK(fuzzmountinfo::same(m, second[i]));
        FUZZ_CHECK(!m.sMountPoint.empty() && !m.sFsType.empty());
        FUZZ_CHECK(hasMountOption(m.sMountOptions, "ro") || hasMountOption(m.sMountOptions, "rw"));
        FUZZ_CHECK(hasMountOption(m.sSuperOptions, "ro") || hasMountOption(m.sSuperOptions, "rw"));
        FUZZ_CHECK(isReadOnly(m) ==
                   (hasMountOption(m.sMountOptions, "ro") || hasMountOption(m.sSuperOptions, "ro")));

        const std::string line = "1 2 0:1 / " + fuzzmountinfo::escape(m.sMountPoint) + " " + m.sMountOptions +
                                 " - " + fuzzmountinfo::escape(m.sFsType) + " " +
                                 fuzzmountinfo::escape(m.sSource) + " " + m.sSuperOptions;
        SKERNEL_MOUNT back;
        FUZZ_CHECK(parseMountInfoLine(line, back) && fuzzmountinfo::same(m, back));

        SKERNEL_MOUNT found;
        FUZZ_CHECK(findKernelMount(mounts, m.sMountPoint, found));
        size_t last = i;
        for (size_t j = i + 1; j < mounts.size(); ++j) {
            if (mounts[j].sMountPoint == m.sMountPoint) {
                last = j;
            }
        }
        FUZZ_CHECK(fuzzmountinfo::same(found, mounts[last]));
    }
    return 0;
}
