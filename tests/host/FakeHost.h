// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/host/CDocumentItem.h"
#include "storvane/host/E_DOCUMENT_ITEM_MODE.h"
#include "storvane/host/E_DOCUMENT_ITEM_TYPE.h"

#include <list>
#include <map>
#include <string>
#include <vector>

// Knobs of the scripted host that the white-box tests link in place of a real host
// application. Tests set them on the test thread before they make objects; reset()
// puts every knob back. Not thread-safe.
namespace fakehost {

// getRegInt answers from this table, else with the default it was given.
extern std::map<std::string, int> g_regInts;

// CFileFilter: the statuses its two list calls return, and what it was told.
extern int g_nClearStatus;
extern int g_nSetStatus;
extern int g_nFiltersAlive;
extern std::vector<std::string> g_filterCalls;

// CFileFilter::getFileType answers this type.
extern E_DOCUMENT_ITEM_TYPE g_eFileType;

// CUIAUTODETECT: the disc status CUIDiscDetect answers, and the calls in order
// ("GetOrCreateObject", "CUIDiscDetect", "DeleteAutoDetect").
extern int g_nDiscStatus;
extern std::vector<std::string> g_discDetectCalls;

// CDocumentItemFactory: the items it made (SFakeItem, below), and the names for which it
// makes no item.
extern std::vector<std::string> g_noItemFor;
extern int g_nItemsAlive;

// CQelUpgradeManager: the mount points whose patch files CheckPatchFiles accepts, the
// loopback device it then reports, the version ReadVersionNumber reads, and every call.
extern std::vector<std::string> g_acceptedPatchMounts;
extern std::string g_sPatchLoopback;
extern long g_installedVersion[4];
extern std::vector<std::string> g_upgradeCalls;

void reset();

// The scripted factory's item: every argument it was made with, as one text:
// "type name directory size mtime atime ctime mode" or "track type index seconds".
class SFakeItem : public CDocumentItem {
public:
    explicit SFakeItem(std::string text);
    ~SFakeItem() override;
    std::string m_sText;
};

// The texts of a listing's items, in list order.
std::vector<std::string> itemTexts(const std::list<CDocumentItem*>& items);

} // namespace fakehost
