// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CDocumentItemFactory.h"
#include "tests/host/FakeHost.h"

#include <algorithm>
#include <utility>

namespace fakehost {

// Makes document items that carry their creation arguments as text, so a test can compare a whole
// listing as strings. Both factory overloads build an SFakeItem, whose constructor and destructor
// keep g_nItemsAlive in step, and itemTexts reads the texts back in list order. The caller owns
// each item returned.
SFakeItem::SFakeItem(std::string text) : m_sText(std::move(text)) {
    ++g_nItemsAlive;
}

SFakeItem::~SFakeItem() {
    --g_nItemsAlive;
}

std::vector<std::string> itemTexts(const std::list<CDocumentItem*>& items) {
    std::vector<std::string> texts;
    for (const CDocumentItem* item : items) {
        // The cast is unchecked, so the list may hold only items made by this factory.
        texts.push_back(static_cast<const SFakeItem*>(item)->m_sText);
    }
    return texts;
}

} // namespace fakehost

CDocumentItem* CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE type, const std::string& name,
                                                         const std::string& directory, unsigned long size,
                                                         unsigned long mtime, unsigned long atime,
                                                         unsigned long ctime, E_DOCUMENT_ITEM_MODE mode) {
    const std::vector<std::string>& none = fakehost::g_noItemFor;
    // Matches the whole name, ignoring the directory, and returns before anything is allocated or
    // counted.
    if (std::find(none.begin(), none.end(), name) != none.end()) {
        return nullptr;
    }
    return new fakehost::SFakeItem(std::to_string(type) + " " + name + " " + directory + " " +
                                   std::to_string(size) + " " + std::to_string(mtime) + " " +
                                   std::to_string(atime) + " " + std::to_string(ctime) + " " +
                                   std::to_string(mode));
}

CDocumentItem* CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE type, unsigned int index,
                                                         unsigned long seconds) {
    // Type value 5, index 1 and 180 seconds give "track 5 1 180"; g_noItemFor isn't consulted
    // here, as a track has no name.
    return new fakehost::SFakeItem("track " + std::to_string(type) + " " + std::to_string(index) + " " +
                                   std::to_string(seconds));
}
