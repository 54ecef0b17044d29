// SPDX-License-Identifier: Apache-2.0
#include "storvane/vfolder/CPathMap.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

// Keeps the drive mappings and folder entries as owned raw pointers, and frees them in the clear
// methods, which the destructor also calls. Additions hold each new mapping in a unique_ptr until
// the list has its pointer, so a failed allocation leaks nothing and leaves the map unchanged.
CPathMap::CPathMap() : m_sRootPath("/mnt"), m_nMode(kModeRealOnly) {}

CPathMap::~CPathMap() {
    clearFolderEntries();
    clearDriveMappings();
}

int CPathMap::addDriveMapping(const std::string& mountPath, const std::string& driveName) {
    for (const SDRIVE_MAPPING* pMapping : m_driveMappings) {
        if (pMapping->sMountPath == mountPath) {
            std::printf("The same Linux Partition - %s has been already added!\n", mountPath.c_str());
            return 0;
        }
    }
    try {
        // Ownership passes in two steps: push_back may throw while pMapping still owns the record,
        // and release follows only once the list holds it.
        std::unique_ptr<SDRIVE_MAPPING> pMapping(new SDRIVE_MAPPING{mountPath, driveName});
        m_driveMappings.push_back(pMapping.get());
        pMapping.release();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int CPathMap::addDriveMappings(const std::vector<std::string>& mountPaths,
                               const std::vector<std::string>& driveNames) {
    // Built aside first, so that running out of memory adds nothing.
    std::list<SDRIVE_MAPPING*> added;
    try {
        for (size_t i = 0; i < mountPaths.size(); ++i) {
            const std::string driveName = i < driveNames.size() ? driveNames[i] : std::string();
            std::unique_ptr<SDRIVE_MAPPING> pMapping(new SDRIVE_MAPPING{mountPaths[i], driveName});
            added.push_back(pMapping.get());
            pMapping.release();
        }
    } catch (const std::bad_alloc&) {
        // Frees the mappings already collected; the one being added when memory ran out was freed
        // by its unique_ptr.
        for (SDRIVE_MAPPING* pMapping : added) {
            delete pMapping;
        }
        return 1;
    }
    // Splicing relinks the existing nodes without allocating, so nothing can fail once the whole
    // batch is built.
    m_driveMappings.splice(m_driveMappings.end(), added);
    return 0;
}

int CPathMap::removeDriveMapping(const std::string& mountPath) {
    // Each step takes the front mapping off and, unless it is the one sought, puts it back at
    // the end; after a full round the list is in its first order again.
    const size_t count = m_driveMappings.size();
    // The count is taken beforehand and bounds the search to one round; an empty list skips the
    // loop, so front() is never called on it.
    for (size_t step = 0; step < count; ++step) {
        SDRIVE_MAPPING* pFront = m_driveMappings.front();
        if (pFront->sMountPath == mountPath) {
            m_driveMappings.pop_front();
            delete pFront;
            return 0;
        }
        // Moves the node itself, so the rotation needs no memory and copies no mapping.
        m_driveMappings.splice(m_driveMappings.end(), m_driveMappings, m_driveMappings.begin());
    }
    return 1;
}

bool CPathMap::mapsMountPath(const std::string& mountPath) const {
    return std::any_of(m_driveMappings.begin(), m_driveMappings.end(),
                       [&](const SDRIVE_MAPPING* pMapping) { return pMapping->sMountPath == mountPath; });
}

void CPathMap::clearDriveMappings() {
    while (!m_driveMappings.empty()) {
        SDRIVE_MAPPING* pLast = m_driveMappings.back();
        m_driveMappings.pop_back();
        delete pLast;
    }
}

int CPathMap::clearFolderEntries() {
    for (SFOLDER_ENTRY*& pEntry : m_folderEntries) {
        delete pEntry;
        pEntry = nullptr;
    }
    m_folderEntries.clear();
    return 0;
}

int CPathMap::getFolderEntries(std::vector<SFOLDER_ENTRY*>& entries) const {
    try {
        // Inserting pointers at the end either succeeds completely or leaves entries as it was, so
        // the caller never sees a partial set.
        entries.insert(entries.end(), m_folderEntries.begin(), m_folderEntries.end());
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

void CPathMap::getMode(int& mode) const {
    mode = m_nMode;
}
