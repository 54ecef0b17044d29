// SPDX-License-Identifier: Apache-2.0
#include "TIniFile.h"

#include <windows.h>

#include <vector>

namespace {
// The longest value that a read returns; longer values are cut.
const DWORD kValueCapacity = 2048;
} // namespace

TIniFile::TIniFile(const String& fileName) : FileName(fileName) {}

String TIniFile::ReadString(const String& section, const String& key, const String& defaultValue) const {
    std::vector<char> value(kValueCapacity);
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(),
                                                  value.data(), kValueCapacity, FileName.c_str());
    return String(value.data(), length);
}
