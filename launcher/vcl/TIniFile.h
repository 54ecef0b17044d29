// SPDX-License-Identifier: Apache-2.0
#ifndef MCSTARTER_VCL_TINIFILE_H
#define MCSTARTER_VCL_TINIFILE_H

#include "String.h"

// Reads an ini file through the system's profile functions. The file is opened on each read;
// a missing file reads like an empty one.
class TIniFile {
public:
    explicit TIniFile(const String& fileName);

    const String FileName;

    // The value of key in section, or defaultValue when the file, the section or the key is
    // absent. A present key with an empty value reads as "".
    String ReadString(const String& section, const String& key, const String& defaultValue) const;
};

#endif
