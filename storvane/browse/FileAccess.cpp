// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/host/CFileFilter.h"
#include "storvane/vfolder/CPathMap.h"

#include "storvane/media/RemovableMediaPath.h"

#include <cstring>
#include <new>

namespace {

// Whether the fopen mode `mode` writes or creates the file: "w", "a", or any mode with "+".
bool modeWrites(const char* mode) {
    return mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+') != nullptr;
}

// A stream that writes on a removable medium is not opened through a symbolic link that the
// medium carries at the path's last component: whoever made the medium chose where the link
// leads, a file of root's elsewhere on the system as easily as one of its own. Reads, and
// paths on fixed disks, follow links.
CPlatform::EFollowLinks linksFor(const std::string& path, const char* mode) {
    return modeWrites(mode) && isOnRemovableMedium(path) ? CPlatform::REFUSE_LAST_LINK
                                                         : CPlatform::FOLLOW_LINKS;
}

} // namespace

// Sets which file types are listed and gives callers C streams on files named by Windows-style
// paths. openFile translates the path and returns a plain FILE*, which the read, write and close
// calls use without the object's lock. Running out of memory becomes a return value, 1 or null.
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
    return getPlatform().openStream(linuxPath, mode, linksFor(linuxPath, mode));
} catch (const std::bad_alloc&) {
    return nullptr;
}

// A negative size or count would turn into a huge request; nothing is read or written.
int CStorvane::readFile(void* buffer, int size, int count, FILE* file) {
    if (size < 0 || count < 0) {
        return 0;
    }
    // Counts whole items, not bytes: 10 bytes left with size 4 give 2.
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
