// SPDX-License-Identifier: Apache-2.0
#include "refhost/loader/CStorvaneLibrary.h"

#include <dlfcn.h>

namespace {

// Set by the library's load-time initialiser through the hook below.
const SSTORVANE_ENTRY_POINTS* g_pAttached = nullptr;

} // namespace

// Runs while dlopen in load() is still working, so load() can test the pointer as soon as dlopen
// returns.
extern "C" void storvaneAttachHost(const SSTORVANE_ENTRY_POINTS* pEntryPoints) {
    g_pAttached = pEntryPoints;
}

CStorvaneLibrary::~CStorvaneLibrary() {
    unload();
}

bool CStorvaneLibrary::load(const std::string& path) {
    unload();
    // Without this, a table left by an earlier library would pass for the new one's if the new one
    // never called the hook.
    g_pAttached = nullptr;
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
    // call.
    m_pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_pHandle == nullptr) {
        const char* reason = dlerror();
        m_sError = reason != nullptr ? reason : "cannot load " + path;
        return false;
    }
    if (g_pAttached == nullptr) {
        m_sError = path + " handed over no entry points";
    } else if (g_pAttached->nSize < sizeof(SSTORVANE_ENTRY_POINTS)) {
        m_sError = path + " is older than this host: its entry-point table is too small";
    } else {
        m_pEntryPoints = g_pAttached;
        return true;
    }
    // Both rejections end here; m_pEntryPoints is still null from the unload() above.
    dlclose(m_pHandle);
    m_pHandle = nullptr;
    return false;
}

// With nothing loaded this only resets the table pointer, so load() and the destructor call it
// unconditionally.
void CStorvaneLibrary::unload() {
    if (m_pHandle != nullptr) {
        dlclose(m_pHandle);
        m_pHandle = nullptr;
    }
    m_pEntryPoints = nullptr;
}
