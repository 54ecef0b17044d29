// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/host/CDocumentItemFactory.h"
#include "storvane/host/CFileFilter.h"
#include "storvane/host/CUIAUTODETECT.h"
#include "storvane/vfolder/CPathMap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

// Results of listDirectory:
//   0  virtual folders only (mode neither 1 nor 4); or the disc was mounted for this
//      listing, walked completely and released
//   2  no path given
//   3  an audio disc: its tracks were listed
//   4  disc status 20, 5 disc status 16 to 19: nothing was read from the disc
//   7  a data disc that did not mount: nothing was read from it
//   8  a walk that did not mount the disc (completed, or stopped at a directory that
//      cannot be opened); a walk over the mounted disc that stopped; a failed release
namespace {

const int kResultNoPath = 2;
const int kResultAudioTracks = 3;
const int kResultDiscStatus20 = 4;
const int kResultDiscNotRead = 5;
const int kResultDiscMounted = 6;
const int kResultDiscMountFailed = 7;
const int kResultWalked = 8;

const E_DOCUMENT_ITEM_MODE kItemMode = E_DOCUMENT_ITEM_MODE_STORAGE;

// The names of a directory whose statuses are read at once: a few hundred kilobytes of
// statuses at most, however large the directory.
const size_t kNamesPerBatch = 4096;

// What the host's disc detection says of the disc under a listed disc path.
int resultOfDiscStatus(int status) {
    switch (status) {
    case 2:
        return kResultAudioTracks;
    case 4:
        return kResultDiscMounted;
    case 16:
    case 17:
    case 18:
    case 19:
        return kResultDiscNotRead;
    case 20:
        return kResultDiscStatus20;
    default:
        return 0;
    }
}

bool isDotEntry(const std::string& name) {
    return name[0] == '.' && (name.size() == 1 || (name.size() == 2 && name[1] == '.'));
}

// Whether the directory followed by "/" and a name is a canonical path: normalizePath then
// leaves the entry path as it is. The root is not, since "//name" is not canonical.
bool joinsCanonically(const std::string& directory) {
    return directory.size() > 1 && CPathMap::normalizePath(directory) == directory;
}

// Items made for a listing, the last made first (the order the caller gets them in):
// deleted unless they were handed to the caller.
struct SMadeItems {
    std::list<CDocumentItem*> items;
    SMadeItems() = default;
    SMadeItems(const SMadeItems&) = delete;
    SMadeItems& operator=(const SMadeItems&) = delete;
    // Takes `item`, deleting it should there be no room to keep it.
    void keep(CDocumentItem* item) {
        std::unique_ptr<CDocumentItem> owned(item);
        items.push_front(item);
        owned.release();
    }
    ~SMadeItems() {
        for (CDocumentItem* item : items) {
            delete item;
        }
    }
};

// virtualToRealPath picks a folder entry for a path that begins, character by character,
// with the entry's virtual path (its location, "/", its name). For the entries of
// `directory` that test comes down to their names: fills `prefixes` with the beginnings of
// a name that make "directory/name" begin with a virtual path, and returns false when every
// name does (a virtual path ends within "directory/").
bool entriesOutsideFolders(const std::string& directory, const std::vector<SFOLDER_ENTRY*>& folders,
                           std::vector<std::string>& prefixes) {
    prefixes.clear();
    const std::string parent = directory + "/";
    for (const SFOLDER_ENTRY* folder : folders) {
        const std::string virtualPath = folder->sLocation + "/" + folder->sName;
        if (virtualPath.size() <= parent.size()) {
            if (parent.compare(0, virtualPath.size(), virtualPath) == 0) {
                return false;
            }
        } else if (virtualPath.compare(0, parent.size(), parent) == 0) {
            prefixes.push_back(virtualPath.substr(parent.size()));
        }
    }
    return true;
}

bool beginsWithAny(const std::string& name, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
        return name.compare(0, prefix.size(), prefix) == 0;
    });
}

} // namespace

// Running out of memory gives false.
bool CStorvane::isDirectory(const std::string& path) try {
    discoverIfUnmapped();
    return isRealDirectory(path);
} catch (const std::bad_alloc&) {
    return false;
}

// Running out of memory gives false.
bool CStorvane::isRealDirectory(const std::string& path) try {
    std::string realPath;
    {
        const StateLock lock(m_stateMutex);
        pathMap().virtualToRealPath(path, realPath);
    }
    struct stat status;
    if (getPlatform().lstat(realPath, status) != 0) {
        return false;
    }
    return (status.st_mode & 0x4000) != 0;
} catch (const std::bad_alloc&) {
    return false;
}

// Running out of memory gives 0.
int CStorvane::getDocumentItemType(const std::string& path, bool flag) try {
    discoverIfUnmapped();
    return m_pFileFilter->getFileType(path, flag);
} catch (const std::bad_alloc&) {
    return 0;
}

int CStorvane::listDirectory(const std::string& path, std::list<CDocumentItem*>& items, int recursive) {
    if (path.empty()) {
        std::printf("The directory was not specified.\n");
        return kResultNoPath;
    }
    // Running out of memory gives 8 with the caller's items kept, and a disc mounted for
    // the listing given back.
    SMadeItems made;
    bool discTaken = false;
    try {
        int mode = 0;
        std::string linuxPath;
        std::string realPath;
        std::vector<SFOLDER_ENTRY> folders;
        {
            discoverIfUnmapped();
            const StateLock lock(m_stateMutex);
            CPathMap& map = pathMap();
            map.getMode(mode);
            map.windowsToLinuxPath(path, linuxPath);
            map.virtualToRealPath(linuxPath, realPath);
            std::vector<SFOLDER_ENTRY*> entries;
            map.getFolderEntries(entries);
            for (const SFOLDER_ENTRY* entry : entries) {
                folders.push_back(*entry);
            }
        }

        CPlatform& platform = getPlatform();
        int result = 0;
        bool directoryOpened = false;
        if (mode == CPathMap::kModeRealOnly || mode == CPathMap::kModeRealThenVirtual) {
            if (realPath.compare(0, 10, "/mnt/cdrom") == 0) {
                CUIAUTODETECT* detector = CUIAUTODETECT::GetOrCreateObject();
                result = resultOfDiscStatus(detector != nullptr ? detector->CUIDiscDetect() : 0);
                if (result == kResultDiscMounted) {
                    discTaken = mountDisc(false) == 0;
                    if (!discTaken) {
                        result = kResultDiscMountFailed;
                    }
                }
                CUIAUTODETECT::DeleteAutoDetect();
            }
            if (result == 0 || result == kResultDiscMounted) {
                std::deque<std::string> queue = {realPath};
                bool stopped = false;
                std::vector<std::string> names;
                std::vector<struct stat> statuses;
                std::vector<int> statusResults;
                std::string entryPath;
                std::vector<SFOLDER_ENTRY*> entries;
                std::vector<std::string> folderPrefixes;
                while (!queue.empty()) {
                    const std::string directory = std::move(queue.front());
                    queue.pop_front();
                    const std::unique_ptr<CDirectoryReader> reader = platform.openDirectory(directory);
                    if (!reader) {
                        stopped = true;
                        break;
                    }
                    directoryOpened = true;
                    // The entries take the answer of the discovery above, whatever it was: none
                    // of them runs discovery. Whether an entry is a directory would translate its
                    // path and read its status again under the lock; the status read of the entry
                    // answers when the translation leaves the path as it is: a canonical path
                    // inside no virtual folder. Whether the translation can change the path of
                    // this directory's entries is settled once for the directory.
                    entryPath.assign(directory).push_back('/');
                    bool untranslated = false;
                    if (joinsCanonically(directory)) {
                        const StateLock lock(m_stateMutex);
                        entries.clear();
                        pathMap().getFolderEntries(entries);
                        untranslated = entriesOutsideFolders(directory, entries, folderPrefixes);
                    }
                    bool more = true;
                    while (more) {
                        // Up to a batch of names, then their statuses at once. The names keep
                        // their strings from one batch and directory to the next.
                        size_t count = 0;
                        while (count < kNamesPerBatch) {
                            if (count == names.size()) {
                                names.emplace_back();
                            }
                            more = reader->next(names[count]);
                            if (!more) {
                                break;
                            }
                            // The entries for the directory itself and its parent, wherever they come.
                            if (!isDotEntry(names[count])) {
                                ++count;
                            }
                        }
                        reader->lstatEach(names, count, statuses, statusResults);
                        for (size_t i = 0; i < count; ++i) {
                            if (statusResults[i] != 0) {
                                continue;
                            }
                            const std::string& name = names[i];
                            const struct stat& status = statuses[i];
                            entryPath.resize(directory.size() + 1);
                            entryPath.append(name);
                            const bool known = untranslated && !name.empty() &&
                                               name.find('/') == std::string::npos &&
                                               !beginsWithAny(name, folderPrefixes);
                            const bool subdirectory =
                                known ? (status.st_mode & 0x4000) != 0 : isRealDirectory(entryPath);
                            if (subdirectory && recursive == 1) {
                                queue.push_back(entryPath);
                                continue;
                            }
                            E_DOCUMENT_ITEM_TYPE type = E_DOCUMENT_ITEM_TYPE_FOLDER;
                            if (!subdirectory) {
                                type = m_pFileFilter->getFileType(entryPath, true);
                            }
                            CDocumentItem* item = CDocumentItemFactory::documentItemFactory(
                                type, name, directory, static_cast<unsigned long>(status.st_size),
                                static_cast<unsigned long>(status.st_mtime),
                                static_cast<unsigned long>(status.st_atime),
                                static_cast<unsigned long>(status.st_ctime), kItemMode);
                            if (item != nullptr) {
                                made.keep(item);
                            }
                        }
                    }
                }
                // A disc mounted for this listing is given back however the walk ended.
                discTaken = false;
                const bool released = result != kResultDiscMounted || unmountCDRom() == 0;
                result = result == kResultDiscMounted && !stopped && released ? 0 : kResultWalked;
            }
            if (result == kResultAudioTracks) {
                SAUDIO_DISC_INFO tracks;
                std::memset(&tracks, 0, sizeof tracks);
                readAudioTracks(&tracks);
                for (int index = 0; index < tracks.nTrackCount; ++index) {
                    CDocumentItem* item = CDocumentItemFactory::documentItemFactory(
                        E_DOCUMENT_ITEM_TYPE_AUDIO_TRACK, static_cast<unsigned int>(index),
                        static_cast<unsigned long>(tracks.nTrackSeconds[index]));
                    if (item != nullptr) {
                        made.keep(item);
                    }
                }
            }
        }

        if (mode != CPathMap::kModeRealOnly) {
            const std::string location = CPathMap::normalizePath(linuxPath);
            for (const SFOLDER_ENTRY& folder : folders) {
                if (folder.sLocation != location) {
                    continue;
                }
                CDocumentItem* item = CDocumentItemFactory::documentItemFactory(
                    E_DOCUMENT_ITEM_TYPE_FOLDER, folder.sName, folder.sLocation, 0, 0, 0, 0, kItemMode);
                if (item != nullptr) {
                    made.keep(item);
                }
            }
        }

        if (directoryOpened || !made.items.empty()) {
            while (!items.empty()) {
                delete items.back();
                items.pop_back();
            }
            // Last made first; the list nodes move over as they are.
            items.splice(items.end(), made.items);
        }
        return result;
    } catch (const std::bad_alloc&) {
        if (discTaken) {
            unmountCDRom();
        }
        return kResultWalked;
    }
}
