// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/PatchVersion.h"

#include <cerrno>
#include <cstdlib>
#include <tuple>

namespace {

// Checks for digits first because strtol alone would accept leading blanks, a sign or trailing
// text: "+3" and "3a" both fail here.
bool parseNumber(const std::string& text, long& number) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtol reports overflow through errno but does not clear it on success, so an ERANGE left
    // from earlier would reject a good number.
    errno = 0;
    number = std::strtol(text.c_str(), nullptr, 10);
    return errno != ERANGE;
}

} // namespace

bool parsePatchVersion(const std::string& text, SPATCH_VERSION& version) {
    const char* const blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return false;
    }
    const std::string content = text.substr(first, text.find_last_not_of(blanks) - first + 1);

    long numbers[4] = {};
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = content.find('.', start);
        const bool last = i == 3;
        // The first three numbers need a dot after them and the fourth must have none: "1.2.3"
        // fails at i = 2, "1.2.3.4.5" at i = 3.
        if (last != (dot == std::string::npos)) {
            return false;
        }
        const size_t end = last ? content.size() : dot;
        if (!parseNumber(content.substr(start, end - start), numbers[i])) {
            return false;
        }
        start = end + 1;
    }
    version = SPATCH_VERSION{numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

bool isNewerPatchVersion(const SPATCH_VERSION& a, const SPATCH_VERSION& b) {
    return std::tie(a.nMajor, a.nMinor, a.nRevision, a.nBuild) >
           std::tie(b.nMajor, b.nMinor, b.nRevision, b.nBuild);
}
