// SPDX-License-Identifier: Apache-2.0
#include "TRegistry.h"

// Holds at most one open registry handle: OpenKey replaces it, and CloseKey or the destructor
// releases it. RootKey and Access are read at each OpenKey call, so changing them does not affect
// a key already open.
TRegistry::TRegistry() : RootKey(HKEY_CURRENT_USER), Access(KEY_ALL_ACCESS), m_current(nullptr) {}

TRegistry::~TRegistry() {
    CloseKey();
}

bool TRegistry::OpenKey(const String& key, bool canCreate) {
    const bool fromRoot = !key.empty() && key[0] == '\\';
    const String subKey = fromRoot ? key.substr(1) : key;
    const HKEY base = (fromRoot || m_current == nullptr) ? RootKey : m_current;

    HKEY opened = nullptr;
    LONG status;
    if (canCreate) {
        status = RegCreateKeyExA(base, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access, nullptr,
                                 &opened, nullptr);
    } else {
        status = RegOpenKeyExA(base, subKey.c_str(), 0, Access, &opened);
    }
    if (status != ERROR_SUCCESS) {
        return false;
    }
    // The old key closes only now: it may be the base of the open above, and a failed open must
    // keep it.
    CloseKey();
    m_current = opened;
    return true;
}

void TRegistry::CloseKey() {
    if (m_current != nullptr) {
        RegCloseKey(m_current);
        m_current = nullptr;
    }
}
