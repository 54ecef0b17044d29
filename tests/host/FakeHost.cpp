#include "tests/host/FakeHost.h"

#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CDocumentItem.h"
#include "storvane/host/CFileFilter.h"
#include "storvane/host/CUsbEventListener.h"
#include "storvane/host/getRegInt.h"

namespace fakehost {

std::map<std::string, int> g_regInts;
std::vector<std::string> g_regIntKeys;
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

void reset() {
    g_regInts.clear();
    g_regIntKeys.clear();
    g_nClearStatus = 0;
    g_nSetStatus = 0;
    g_filterCalls.clear();
    g_eFileType = E_DOCUMENT_ITEM_TYPE_OTHER;
    g_nDiscStatus = 0;
    g_discDetectCalls.clear();
    g_noItemFor.clear();
    g_acceptedPatchMounts.clear();
    g_sPatchLoopback.clear();
    for (long& number : g_installedVersion) {
        number = 0;
    }
    g_upgradeCalls.clear();
}

} // namespace fakehost

int getRegInt(const char* key, int defaultValue) {
    fakehost::g_regIntKeys.push_back(key);
    const auto found = fakehost::g_regInts.find(key);
    return found == fakehost::g_regInts.end() ? defaultValue : found->second;
}

struct CFileFilter::SState {};

CFileFilter::CFileFilter() : m_pState(nullptr) {
    ++fakehost::g_nFiltersAlive;
}

CFileFilter::~CFileFilter() {
    --fakehost::g_nFiltersAlive;
}

E_DOCUMENT_ITEM_TYPE CFileFilter::getFileType(const std::string& path, const bool& flag) const {
    fakehost::g_filterCalls.push_back("getFileType " + path + (flag ? " true" : " false"));
    return fakehost::g_eFileType;
}

int CFileFilter::clearFileExtensionList() {
    fakehost::g_filterCalls.push_back("clearFileExtensionList");
    return fakehost::g_nClearStatus;
}

int CFileFilter::setFileExtensionList(const std::vector<E_DOCUMENT_ITEM_TYPE>& types) {
    fakehost::g_filterCalls.push_back("setFileExtensionList " + std::to_string(types.size()));
    return fakehost::g_nSetStatus;
}

CDocumentItem::~CDocumentItem() = default;
CDiscEventListener::~CDiscEventListener() = default;
CUsbEventListener::~CUsbEventListener() = default;
