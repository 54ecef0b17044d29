// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/CSettingsStore.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace {

// Dropping '\r' lets files with CRLF line ends read like others. Blank text returns early, as
// substr would throw on npos. For " a b\r", first is 1 and last is 3, giving the three characters
// "a b".
std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

const char* const CSettingsStore::kDefaultPath = "/etc/storvane/host.conf";
const char* const CSettingsStore::kPathVariable = "STORVANE_HOST_SETTINGS";

std::string CSettingsStore::path() {
    const char* fromEnvironment = std::getenv(kPathVariable);
    // A variable that is set but empty counts as unset.
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : kDefaultPath;
}

CSettingsStore CSettingsStore::load() {
    CSettingsStore store;
    std::ifstream in(path());
    if (in) {
        store.read(in);
    }
    return store;
}

void CSettingsStore::read(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        const std::string content = trim(line);
        if (content.empty() || content[0] == '#') {
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives key "a"
        // and value "b=c".
        const size_t equals = content.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = trim(content.substr(0, equals));
        if (!key.empty()) {
            m_values[key] = trim(content.substr(equals + 1));
        }
    }
}

bool CSettingsStore::getText(const std::string& key, std::string& value) const {
    const auto found = m_values.find(key);
    if (found == m_values.end()) {
        return false;
    }
    value = found->second;
    return true;
}

bool CSettingsStore::getInt(const std::string& key, int& value) const {
    std::string text;
    if (!getText(key, text) || text.empty()) {
        return false;
    }
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    // "12x" fails because end stops at 'x'. Where long has 64 bits, 2147483648 parses but fails
    // the INT_MAX test.
    if (errno != 0 || *end != '\0' || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}
