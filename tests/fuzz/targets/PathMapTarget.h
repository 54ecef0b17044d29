// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/vfolder/CPathMap.h"
#include "tests/fuzz/targets/FuzzCheck.h"
#include "tests/host/FakeXmlAdaptor.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The input is a path map and the paths to translate, one item per line:
//   M<mount path>|<drive name>                       a drive mapping
//   F<name>|<location>|<real name>|<real location>  a folder entry
//   R<root path>   O<mode>                          the folder set's root and browsing mode
//   anything else                                   a path
// The map starts with the drive mappings /mnt/hda1 C:, /mnt/hda5 D: and /mnt/cdrom; the
// folder set, when the input gives one, is loaded through the host's reader.
//
// normalizePath must give the canonical form, and give it back unchanged; each translation
// returns 0 or 1, gives the same text when `out` is `in` itself, and its documented form:
// a canonical path from windowsToLinuxPath (empty for an empty path), the canonical input
// from the other two when no mapping applied. On the first fixed disk (mapped first, as C:)
// the drive path of a Linux path leads back to it.
namespace pathmapfuzz {

inline std::vector<std::string> fieldsOf(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        fields.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}

inline bool isCanonical(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        return false;
    }
    if (path == "/") {
        return true;
    }
    const std::string ended = path + "/";
    return path.back() != '/' && ended.find("//") == std::string::npos &&
           ended.find("/./") == std::string::npos;
}

inline void checkTranslation(const CPathMap& map,
                             int (CPathMap::*translate)(const std::string&, std::string&) const,
                             const std::string& path, bool fromWindows) {
    std::string out = "previous text";
    const int result = (map.*translate)(path, out);
    FUZZ_CHECK(result == 0 || result == 1);
    std::string same = path;
    FUZZ_CHECK((map.*translate)(same, same) == result && same == out);
    if (fromWindows) {
        FUZZ_CHECK(path.empty() ? out.empty() : isCanonical(out));
    } else if (result == 1) {
        FUZZ_CHECK(out == CPathMap::normalizePath(path));
    }
}

} // namespace pathmapfuzz

inline int fuzzPathMap(const uint8_t* data, size_t size) {
    using namespace pathmapfuzz;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths, mountPaths, driveNames;
    fakehost::SFAKE_FOLDER_SET set;
    set.sName = "set";
    set.nMode = 4;
    bool hasSet = false;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string> fields = fieldsOf(line.empty() ? line : line.substr(1));
        const char kind = line.empty() ? '\0' : line[0];
        if (kind == 'M') {
            mountPaths.push_back(fields[0]);
            driveNames.push_back(fields.size() > 1 ? fields[1] : "");
        } else if (kind == 'F') {
            const auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
            set.items.push_back({field(0), field(1), field(2), field(3)});
            hasSet = true;
        } else if (kind == 'R') {
            set.sRootPath = line.substr(1);
            hasSet = true;
        } else if (kind == 'O') {
            set.nMode = std::atoi(line.substr(1).c_str());
            hasSet = true;
        } else {
            paths.push_back(line);
        }
    }

    CPathMap map;
    map.addDriveMappings({"/mnt/hda1", "/mnt/hda5"}, {"C:", "D:"});
    FUZZ_CHECK(map.addDriveMapping("/mnt/cdrom", "") == 1);
    FUZZ_CHECK(map.addDriveMappings(mountPaths, driveNames) == 0);
    if (hasSet) {
        fakehost::resetXmlFiles();
        fakehost::addFolderSet("/set.xml", set);
        FUZZ_CHECK(map.loadVirtualFolders("/set.xml", "set") == 0);
        std::vector<SFOLDER_ENTRY*> entries;
        map.getFolderEntries(entries);
        FUZZ_CHECK(entries.size() == (set.nMode == CPathMap::kModeRealOnly ? 0 : set.items.size()));
    }

    for (const std::string& path : paths) {
        const std::string canonical = CPathMap::normalizePath(path);
        FUZZ_CHECK(isCanonical(canonical));
        FUZZ_CHECK(CPathMap::normalizePath(canonical) == canonical);
        FUZZ_CHECK(canonical.size() <= path.size() + 1);
        checkTranslation(map, &CPathMap::windowsToLinuxPath, path, true);
        checkTranslation(map, &CPathMap::linuxToWindowsPath, path, false);
        checkTranslation(map, &CPathMap::virtualToRealPath, path, false);
        if ((canonical == "/mnt/hda1" || canonical.compare(0, 10, "/mnt/hda1/") == 0) &&
            canonical.find('\\') == std::string::npos) {
            std::string drivePath, back;
            FUZZ_CHECK(map.linuxToWindowsPath(canonical, drivePath) == 0);
            FUZZ_CHECK(map.windowsToLinuxPath(drivePath, back) == 0 && back == canonical);
        }
    }

    // Every mapping the input added can be removed again, and then the defaults are all left.
    for (const std::string& mountPath : mountPaths) {
        FUZZ_CHECK(map.removeDriveMapping(mountPath) == 0);
    }
    for (const char* mountPath : {"/mnt/cdrom", "/mnt/hda5", "/mnt/hda1"}) {
        FUZZ_CHECK(map.removeDriveMapping(mountPath) == 0);
    }
    FUZZ_CHECK(map.removeDriveMapping("/mnt/hda1") == 1);
    return 0;
}
