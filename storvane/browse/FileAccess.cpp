// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/host/CFileFilter.h"
#include "storvane/vfolder/CPathMap.h"

#include <new>

int CStorvane::setFileTypes(const std::vector<E_DOCUMENT_ITEM_TYPE>& types) try {
    const int status = m_pFileFilter->clearFileExtensionList();
    if (status != 0) {
        return status;
    }
    return m_pFileFilter->setFileExtensionList(types);
} catch (const std::bad_alloc&) {
    return 1;
}

FILE* CStorvane::openFile(const char* path, const char* mode) try {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    std::string linuxPath;
    {
        discoverIfUnmapped();
        const StateLock lock(m_stateMutex);
        pathMap().windowsToLinuxPath(path, linuxPath);
    }
    return getPlatform().openStream(linuxPath, mode, CPlatform::FOLLOW_LINKS);
} catch (const std::bad_alloc&) {
    return nullptr;
}

// A negative size or count would turn into a huge request; nothing is read or written.
int CStorvane::readFile(void* buffer, int size, int count, FILE* file) {
    if (size < 0 || count < 0) {
        return 0;
    }
    return static_cast<int>(std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), file));
}

int CStorvane::writeFile(const void* data, int size, int count, FILE* file) {
    if (size < 0 || count < 0) {
        return 0;
    }
    return static_cast<int>(std::fwrite(data, static_cast<size_t>(size), static_cast<size_t>(count), file));
}

int CStorvane::closeFile(FILE* file) {
    return std::fclose(file);
}
