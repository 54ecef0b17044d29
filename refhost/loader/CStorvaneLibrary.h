// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/SSTORVANE_ENTRY_POINTS.h"

#include <string>

// Loads the shared library with dlopen and keeps the entry-point table that the library
// hands the host while it loads. One library at a time per process; not thread-safe:
// load and unload from the host's main thread.
class CStorvaneLibrary {
public:
    CStorvaneLibrary() = default;
    ~CStorvaneLibrary();
    CStorvaneLibrary(const CStorvaneLibrary&) = delete;
    CStorvaneLibrary& operator=(const CStorvaneLibrary&) = delete;

    // Loads `path`. false, with the reason in error(), when the library does not load or
    // does not hand over a table that this host understands.
    bool load(const std::string& path);
    void unload();

    // The table, valid between a successful load and unload.
    const SSTORVANE_ENTRY_POINTS& entryPoints() const { return *m_pEntryPoints; }
    const std::string& error() const { return m_sError; }

private:
    void* m_pHandle = nullptr;
    const SSTORVANE_ENTRY_POINTS* m_pEntryPoints = nullptr;
    std::string m_sError;
};
