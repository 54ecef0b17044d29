// SPDX-License-Identifier: Apache-2.0
#include "refhost/loader/CStorvaneLibrary.h"

#include "refhost/loader/ElfArchitecture.h"

#include <dlfcn.h>
#include <fstream>

namespace {

// Set by the library's load-time initialiser through the hook below.
const SSTORVANE_ENTRY_POINTS* g_pAttached = nullptr;

// Why a library that dlopen refused does not load, in one line: where the file is built for
// another architecture, both names first (the loader's own words for that case say little,
// as "cannot open shared object file" for an ELF file of another machine), then the loader's.
// Only a path with a slash names the file that dlopen opened: a name without one is looked
// up in the library path, so a file of that name in the current directory tells nothing,
// and the loader's words stand alone.
std::string loadError(const std::string& path, const char* reason) {
    std::string error = reason != nullptr ? reason : "cannot load " + path;
    if (path.find('/') == std::string::npos) {
        return error;
    }
    char bytes[64] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(bytes, sizeof bytes);
    const std::string built = elfArchitecture(std::string(bytes, static_cast<size_t>(file.gcount())));
    if (!built.empty() && built != hostArchitecture()) {
        error = path + " is built for " + built + ", and this host for " + hostArchitecture() +
                ": load the library built for " + hostArchitecture() + " (" + error + ")";
    }
    return error;
}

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
    g_pAttached = nullptr;
    m_pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_pHandle == nullptr) {
        m_sError = loadError(path, dlerror());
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
