// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/KernelMounts.h"

#include <fstream>
#include <sstream>

namespace {

// Three characters must follow the backslash: in the four-character field "a\04", i = 1 gives 1 +
// 3 >= 4, so it is no escape and is copied as it stands.
bool isOctalEscape(const std::string& field, size_t i) {
    if (field[i] != '\\' || i + 3 >= field.size()) {
        return false;
    }
    for (size_t k = i + 1; k <= i + 3; ++k) {
        if (field[k] < '0' || field[k] > '7') {
            return false;
        }
    }
    return true;
}

// A field of the table with its escapes, a backslash and three octal digits, decoded.
std::string decoded(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (isOctalEscape(field, i)) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            // Passes the three digits; the loop's own step passes the backslash. A decoded
            // backslash (\134) is therefore not read again as the start of another escape.
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

} // namespace

std::vector<SKernelMount> kernelMounts() {
    std::vector<SKernelMount> mounts;
    std::ifstream table("/proc/self/mounts");
    std::string line;
    while (std::getline(table, line)) {
        // Fields are split before they are decoded: a space inside a path is still \040 here, and
        // decoding first would cut that path in two.
        std::istringstream fields(line);
        std::string device, path, fileSystem, options;
        if (!(fields >> device >> path >> fileSystem >> options)) {
            continue;
        }
        SKernelMount mount;
        mount.sDevice = decoded(device);
        mount.sPath = decoded(path);
        mount.sFileSystem = decoded(fileSystem);
        // The added commas make "ro" match as a whole option, also at either end:
        // "rw,errors=remount-ro" does not count as read-only.
        mount.bReadOnly = ("," + options + ",").find(",ro,") != std::string::npos;
        mounts.push_back(mount);
    }
    return mounts;
}
