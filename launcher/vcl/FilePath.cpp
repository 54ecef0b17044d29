// SPDX-License-Identifier: Apache-2.0
#include "FilePath.h"

// "C:\App\run.exe" gives "C:\App\", "C:run.exe" gives "C:".
String ExtractFilePath(const String& fileName) {
    const String::size_type last = fileName.find_last_of("\\:");
    return last == String::npos ? String() : fileName.substr(0, last + 1);
}
