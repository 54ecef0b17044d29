// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <istream>
#include <map>
#include <string>

// The reference host's settings: a text file that a person can edit, one "key = value"
// per line; blank lines and lines starting with "#" are ignored, spaces around key and
// value are dropped, a later line wins over an earlier one with the same key.
//
// The file is named by the environment variable STORVANE_HOST_SETTINGS, else
// /etc/storvane/host.conf. A missing file is an empty store.
class CSettingsStore {
public:
    static const char* const kDefaultPath;
    static const char* const kPathVariable;

    // Reads the store from the file in force now.
    static CSettingsStore load();
    static std::string path();

    void read(std::istream& in);

    // The text stored under `key`; false when there is none.
    bool getText(const std::string& key, std::string& value) const;
    // The integer stored under `key`: decimal, optionally signed, nothing else on the
    // value; false when there is none or it is not such a number.
    bool getInt(const std::string& key, int& value) const;

private:
    std::map<std::string, std::string> m_values;
};
