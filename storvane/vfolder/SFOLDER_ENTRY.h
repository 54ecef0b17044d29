// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// One virtual folder of the loaded folder set. The folder's virtual path is
// sLocation + "/" + sName; the directory it stands for is sRealLocation + "/" + sRealName.
// The path map owns every record.
struct SFOLDER_ENTRY {
    std::string sName;         // name under which the folder is shown
    std::string sLocation;     // canonical path of the directory it is shown in; empty for none
    std::string sRealName;     // name of the real directory it stands for
    std::string sRealLocation; // canonical path of the directory that holds the real one
};
