// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// One mount that the library made, as the path map relates it to a drive name. The path
// map owns every record.
struct SDRIVE_MAPPING {
    std::string sMountPath; // Linux mount path, the key of the map's list
    std::string sDriveName; // drive name shown to the user ("C:"); empty for the disc and USB disks
};
