// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CVIRTUALFOLDER_XML_ADAPTOR.h"
#include "storvane/host/SVIRTUAL_FOLDER_INFO.h"
#include "storvane/vfolder/CPathMap.h"

#include <cstdio>
#include <memory>

namespace {

// Folder entries not yet handed to the map; deleted with the holder unless released.
struct SPENDING_ENTRIES {
    std::vector<SFOLDER_ENTRY*> entries;
    ~SPENDING_ENTRIES() {
        for (SFOLDER_ENTRY* pEntry : entries) {
            delete pEntry;
        }
    }
};

} // namespace

int CPathMap::loadVirtualFolders(const char* xmlPath, const std::string& name) {
    try {
        std::unique_ptr<CVIRTUALFOLDER_XML_ADAPTOR> pReader(new CVIRTUALFOLDER_XML_ADAPTOR(xmlPath));
        std::unique_ptr<SVIRTUAL_FOLDER_INFO> pInfo(new SVIRTUAL_FOLDER_INFO);
        if (pReader->getFolderInfo(name, *pInfo) != 0) {
            std::printf("Virtual Folder XML file is not for %s\n", name.c_str());
            return 1;
        }

        // The new set is built aside and put in place at once, so that a load either
        // replaces the whole set or leaves the map as it was.
        std::string rootPath = normalizePath(pInfo->sRootPath);
        SPENDING_ENTRIES pending;
        if (pInfo->nMode != kModeRealOnly) {
            pending.entries.reserve(pInfo->vItems.size());
            for (const SVIRTUAL_FOLDER_ITEM* pItem : pInfo->vItems) {
                int ignored = 0;
                std::unique_ptr<SFOLDER_ENTRY> pEntry(new SFOLDER_ENTRY);
                pEntry->sName = pItem->sName;
                pEntry->sLocation = driveToLinuxPath(pItem->sLocation, rootPath, ignored);
                pEntry->sRealName = pItem->sRealName;
                pEntry->sRealLocation = driveToLinuxPath(pItem->sRealLocation, rootPath, ignored);
                pending.entries.push_back(pEntry.release());
            }
        }

        m_sName.swap(pInfo->sName);
        m_sRootPath.swap(rootPath);
        m_nMode = pInfo->nMode;
        clearFolderEntries();
        m_folderEntries.swap(pending.entries);
        return 0;
    } catch (...) {
        return 1;
    }
}
