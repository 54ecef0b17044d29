// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/BlockDeviceList.h"

#include <algorithm>
#include <memory>

// Turns a directory listing into text that can be compared with ==. Sorting makes the text
// independent of the order in which names are read: "sdb", "sda" gives "sda\nsdb\n". The dot
// entries are dropped before that.
std::string blockDeviceList(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\n';
    }
    return list;
}

std::string readBlockDeviceList(CPlatform& platform) {
    const std::unique_ptr<CDirectoryReader> directory = platform.openDirectory("/sys/block");
    if (!directory) {
        return std::string();
    }
    std::vector<std::string> names;
    std::string name;
    while (directory->next(name)) {
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    return blockDeviceList(std::move(names));
}
