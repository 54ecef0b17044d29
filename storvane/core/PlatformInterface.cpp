// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPlatform.h"

// Gives the platform interfaces their destructors and a fallback lstatEach that calls the reader's
// own lstat once per name, in order.
CPlatform::~CPlatform() = default;
CLineReader::~CLineReader() = default;
CDirectoryReader::~CDirectoryReader() = default;
CDeviceEvents::~CDeviceEvents() = default;

void CDirectoryReader::lstatEach(const std::vector<std::string>& names, size_t count,
                                 std::vector<struct stat>& statuses, std::vector<int>& results) {
    // Both vectors only grow, so entries from count onwards may be left over from a longer call.
    if (statuses.size() < count) {
        statuses.resize(count);
    }
    if (results.size() < count) {
        results.resize(count);
    }
    for (size_t i = 0; i < count; ++i) {
        results[i] = lstat(names[i], statuses[i]);
    }
}
