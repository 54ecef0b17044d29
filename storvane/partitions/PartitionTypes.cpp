// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/PartitionTypes.h"

#include <cstring>
#include <initializer_list>

namespace {

// Classifies partition type codes by their leading characters, so longer codes with a listed
// beginning match too, and an empty code matches none.
bool beginsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

bool isLinuxType(const char* typeId) {
    return beginsWith(typeId, "83");
}

bool isNtfsType(const char* typeId) {
    return beginsWith(typeId, "7") || beginsWith(typeId, "17");
}

bool isFatOrNtfsType(const char* typeId) {
    // Letters are compared in lower case only: "c" matches, "C" does not.
    for (const char* code : {"6", "7", "b", "c", "e", "16", "17", "1c", "1e"}) {
        if (beginsWith(typeId, code)) {
            return true;
        }
    }
    return false;
}
