// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/host/SVIRTUAL_FOLDER_ITEM.h"

#include <string>
#include <vector>

// Scripting of the fake host XML reader (CVIRTUALFOLDER_XML_ADAPTOR) that the unit tests
// link in place of the host's. The fake reads no file: a reader made for a path describes
// exactly the folder sets registered for that path. Asked for any other set it returns 1
// after scribbling over the record it was given, so a caller that reads the record anyway
// shows it. Not thread-safe; one test at a time.
namespace fakehost {

struct SFAKE_FOLDER_SET {
    std::string sName;
    std::string sRootPath;
    int nMode = 1;
    std::vector<SVIRTUAL_FOLDER_ITEM> items;
};

// Forgets every registered set and zeroes the counters.
void resetXmlFiles();
// Registers `set` under its name for the file `xmlPath`, replacing a set of the same name.
void addFolderSet(const std::string& xmlPath, const SFAKE_FOLDER_SET& set);

// Readers constructed and destroyed since the last reset.
int xmlReadersConstructed();
int xmlReadersDestroyed();

} // namespace fakehost
