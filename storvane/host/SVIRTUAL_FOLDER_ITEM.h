// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// One virtual folder as the host's reader describes it. The two locations may be
// Windows-style paths with a drive name and backslashes.
struct SVIRTUAL_FOLDER_ITEM {
    std::string sName;         // name under which the folder is shown
    std::string sLocation;     // directory in which it is shown
    std::string sRealName;     // name of the real directory it stands for
    std::string sRealLocation; // directory that holds that real directory
};
