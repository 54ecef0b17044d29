// SPDX-License-Identifier: Apache-2.0
#include "tests/host/FakeHost.h"

#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CDocumentItem.h"
#include "storvane/host/CFileFilter.h"
#include "storvane/host/CQelUpgradeManager.h"
#include "storvane/host/CUsbEventListener.h"
#include "storvane/host/getRegInt.h"

namespace fakehost {

// Holds the scripted answers and call logs as plain globals, and defines the host functions that
// read and write them. A test sets a value, the code under test calls a host function, and that
// function logs the call or returns the set value. State outlives each object, so it carries over
// until reset() runs.
std::map<std::string, int> g_regInts;
int g_nClearStatus = 0;
int g_nSetStatus = 0;
int g_nFiltersAlive = 0;
std::vector<std::string> g_filterCalls;
E_DOCUMENT_ITEM_TYPE g_eFileType = E_DOCUMENT_ITEM_TYPE_OTHER;
int g_nDiscStatus = 0;
std::vector<std::string> g_discDetectCalls;
std::vector<std::string> g_noItemFor;
int g_nItemsAlive = 0;
std::vector<std::string> g_acceptedPatchMounts;
std::string g_sPatchLoopback;
long g_installedVersion[4] = {};
std::vector<std::string> g_upgradeCalls;

// Recorded calls are dropped with their storage, so that a test may count the
// allocations still alive.
template <typename T> void drop(T& records) {
    // Swapping with an empty temporary frees the old buffer at the end of the statement; clear()
    // would keep a vector's capacity allocated.
    T().swap(records);
}

// The two alive counters are left as they are, because they follow objects that may still exist:
// zeroing one early would send it negative when those objects are destroyed.
void reset() {
    drop(g_regInts);
    g_nClearStatus = 0;
    g_nSetStatus = 0;
    drop(g_filterCalls);
    g_eFileType = E_DOCUMENT_ITEM_TYPE_OTHER;
    g_nDiscStatus = 0;
    drop(g_discDetectCalls);
    drop(g_noItemFor);
    drop(g_acceptedPatchMounts);
    drop(g_sPatchLoopback);
    for (long& number : g_installedVersion) {
        number = 0;
    }
    drop(g_upgradeCalls);
    drop(CQelUpgradeManager::m_sCDriveDeviceMountPoint);
    drop(CQelUpgradeManager::m_sLoopbackDevice);
}

} // namespace fakehost

int getRegInt(const char* key, int defaultValue) {
    // find() leaves the table unchanged on a miss, where operator[] would insert a 0. A stored 0
    // is returned as 0, not as the default. The key must not be null, since it becomes a
    // std::string.
    const auto found = fakehost::g_regInts.find(key);
    return found == fakehost::g_regInts.end() ? defaultValue : found->second;
}

// Completes the nested type with no content; m_pState stays null, so the destructor has nothing to
// free.
struct CFileFilter::SState {};

CFileFilter::CFileFilter() : m_pState(nullptr) {
    ++fakehost::g_nFiltersAlive;
}

CFileFilter::~CFileFilter() {
    --fakehost::g_nFiltersAlive;
}

E_DOCUMENT_ITEM_TYPE CFileFilter::getFileType(const std::string& path, const bool& flag) const {
    // For path "/a.mp3" and a true flag the entry reads "getFileType /a.mp3 true".
    fakehost::g_filterCalls.push_back("getFileType " + path + (flag ? " true" : " false"));
    return fakehost::g_eFileType;
}

int CFileFilter::clearFileExtensionList() {
    fakehost::g_filterCalls.push_back("clearFileExtensionList");
    return fakehost::g_nClearStatus;
}

int CFileFilter::setFileExtensionList(const std::vector<E_DOCUMENT_ITEM_TYPE>& types) {
    // Only the number of types is kept: a list of three gives "setFileExtensionList 3", whichever
    // types they are.
    fakehost::g_filterCalls.push_back("setFileExtensionList " + std::to_string(types.size()));
    return fakehost::g_nSetStatus;
}

// Derived classes' destructors call these, so each needs one definition at link time even though
// it does nothing.
CDocumentItem::~CDocumentItem() = default;
CDiscEventListener::~CDiscEventListener() = default;
CUsbEventListener::~CUsbEventListener() = default;
