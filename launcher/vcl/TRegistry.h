// SPDX-License-Identifier: Apache-2.0
#ifndef MCSTARTER_VCL_TREGISTRY_H
#define MCSTARTER_VCL_TREGISTRY_H

#include "String.h"

#include <windows.h>

// One open key of the registry at a time. Key names that start with '\' are taken from the
// root key, others from the key that is open (or the root key when none is).
class TRegistry {
public:
    TRegistry();
    ~TRegistry(); // closes the open key
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey;  // HKEY_CURRENT_USER until set
    REGSAM Access; // access mask for OpenKey, KEY_ALL_ACCESS until set

    // Opens the key (creating it first when canCreate is set) and makes it the open key.
    // Returns false, leaving the open key as it was, when that fails.
    bool OpenKey(const String& key, bool canCreate);
    void CloseKey();
    HKEY CurrentKey() const { return m_current; }

private:
    HKEY m_current;
};

#endif
