// SPDX-License-Identifier: Apache-2.0
#include "tests/host/FakeXmlAdaptor.h"

#include "storvane/host/CVIRTUALFOLDER_XML_ADAPTOR.h"

#include <map>

// Remembers which path a reader was made for, with a null path stored as empty text. The
// registered sets live in one shared host record, so getFolderInfo sees sets added after the
// reader was constructed. Sets must be registered under the same path text, as paths are compared
// exactly.
struct CVIRTUALFOLDER_XML_ADAPTOR::SState {
    std::string sXmlPath;
};

namespace fakehost {
namespace {

struct SFAKE_HOST {
    std::map<std::string, std::map<std::string, SFAKE_FOLDER_SET>> files; // path -> set name -> set
    int nConstructed = 0;
    int nDestroyed = 0;
};

SFAKE_HOST& host() {
    static SFAKE_HOST s_host;
    return s_host;
}

} // namespace

void resetXmlFiles() {
    // Readers still alive at this point will later count as destroyed but not constructed, so
    // destroy them before resetting.
    host() = SFAKE_HOST();
}

void addFolderSet(const std::string& xmlPath, const SFAKE_FOLDER_SET& set) {
    host().files[xmlPath][set.sName] = set;
}

int xmlReadersConstructed() {
    return host().nConstructed;
}

int xmlReadersDestroyed() {
    return host().nDestroyed;
}

} // namespace fakehost

CVIRTUALFOLDER_XML_ADAPTOR::CVIRTUALFOLDER_XML_ADAPTOR(const char* xmlPath)
    : m_pState(new SState{xmlPath != nullptr ? xmlPath : ""}) {
    ++fakehost::host().nConstructed;
}

CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR() {
    ++fakehost::host().nDestroyed;
    delete m_pState;
}

int CVIRTUALFOLDER_XML_ADAPTOR::getFolderInfo(const std::string& name, SVIRTUAL_FOLDER_INFO& info) {
    const auto& files = fakehost::host().files;
    const auto file = files.find(m_pState->sXmlPath);
    if (file == files.end() || file->second.count(name) == 0) {
        info.sName = "scribbled";
        info.sRootPath = "/scribbled";
        info.nMode = 7;
        // Even the failing path allocates an item, which goes to the caller with the record.
        info.vItems.push_back(new SVIRTUAL_FOLDER_ITEM{"scribbled", "", "scribbled", "/scribbled"});
        return 1;
    }
    const fakehost::SFAKE_FOLDER_SET& set = file->second.at(name);
    info.sName = set.sName;
    info.sRootPath = set.sRootPath;
    info.nMode = set.nMode;
    for (const SVIRTUAL_FOLDER_ITEM& item : set.items) {
        // Each item is a fresh copy appended to whatever vItems already holds; the reader keeps no
        // pointer to it and doesn't delete it.
        info.vItems.push_back(new SVIRTUAL_FOLDER_ITEM(item));
    }
    return 0;
}
