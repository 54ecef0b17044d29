// SPDX-License-Identifier: Apache-2.0
#include "storvane/vfolder/CPathMap.h"

// Copies the path component by component, skipping runs of slashes and writing one slash before
// each component it keeps. "//a/./b/" becomes "/a/b", ".." is copied like a name, and "", "/" and
// "." all give "/".
std::string CPathMap::normalizePath(const std::string& path) {
    std::string result;
    result.reserve(path.size() + 1);
    size_t start = path.find_first_not_of('/');
    while (start != std::string::npos) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const bool isDot = end - start == 1 && path[start] == '.';
        if (!isDot) {
            result += '/';
            result.append(path, start, end - start);
        }
        start = path.find_first_not_of('/', end);
    }
    if (result.empty()) {
        result = "/";
    }
    return result;
}
