// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/vfolder/CPathMap.h"

#include <string>
#include <utility>
#include <vector>

// White-box view of a CPathMap for the tests: the members that no operation reports.
class CPathMapProbe {
public:
    using Mappings = std::vector<std::pair<std::string, std::string>>; // (mount path, drive name)

    static const std::string& name(const CPathMap& map) { return map.m_sName; }
    static const std::string& rootPath(const CPathMap& map) { return map.m_sRootPath; }

    static Mappings driveMappings(const CPathMap& map) {
        Mappings mappings;
        for (const SDRIVE_MAPPING* pMapping : map.m_driveMappings) {
            mappings.emplace_back(pMapping->sMountPath, pMapping->sDriveName);
        }
        return mappings;
    }
};
