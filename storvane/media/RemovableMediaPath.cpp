// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/RemovableMediaPath.h"

#include <utility>
#include <vector>

// Splits the path at slashes into a stack of offset and length pairs, then judges only the two
// outermost directories left on it.
bool isOnRemovableMedium(const std::string& path) {
    // The components that remain, as (offset, length) in `path`.
    std::vector<std::pair<size_t, size_t>> components;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const size_t length = end - start;
        if (length == 2 && path.compare(start, 2, "..") == 0) {
            // A ".." with nothing before it is dropped, so "/../mnt/cdrom" still counts as the
            // disc.
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (length != 0 && !(length == 1 && path[start] == '.')) {
            components.emplace_back(start, length);
        }
        start = end + 1;
    }
    if (components.size() < 2 || path.compare(components[0].first, components[0].second, "mnt") != 0) {
        return false;
    }
    const std::string directory = path.substr(components[1].first, components[1].second);
    // "cdrom" must match whole, so "cdrom2" is refused, while the other two are prefixes: "usbb2"
    // and a bare "usb" both pass.
    return directory == "cdrom" || directory.compare(0, 3, "usb") == 0 ||
           directory.compare(0, 6, "sdcard") == 0;
}
