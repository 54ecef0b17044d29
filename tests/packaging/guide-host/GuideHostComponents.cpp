// SPDX-License-Identifier: Apache-2.0
// The guide host's components, one for each that the library calls, as docs/HOST_GUIDE.md
// describes them: settings from the environment, a filter by extension that shows the types
// it was given, items that keep their arguments, no disc detection, no virtual folder file,
// no upgrade patch; and the destructors of the listener classes it derives from.
#include "GuideHostComponents.h"

#include "storvane/host/CDiscEventListener.h"
#include "storvane/host/CDocumentItemFactory.h"
#include "storvane/host/CFileFilter.h"
#include "storvane/host/CQelUpgradeManager.h"
#include "storvane/host/CUIAUTODETECT.h"
#include "storvane/host/CUsbEventListener.h"
#include "storvane/host/CVIRTUALFOLDER_XML_ADAPTOR.h"
#include "storvane/host/getRegInt.h"

#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

// A setting KEY is the environment variable of that name.
int getRegInt(const char* key, int defaultValue) {
    const char* value = std::getenv(key);
    return value != nullptr && *value != '\0' ? std::atoi(value) : defaultValue;
}

struct CFileFilter::SState {
    std::vector<E_DOCUMENT_ITEM_TYPE> vShown;
};

CFileFilter::CFileFilter() : m_pState(new (std::nothrow) SState) {}

CFileFilter::~CFileFilter() {
    delete m_pState;
}

E_DOCUMENT_ITEM_TYPE CFileFilter::getFileType(const std::string& path, const bool&) const {
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    if (extension == ".mp3" || extension == ".ogg") {
        return E_DOCUMENT_ITEM_TYPE_AUDIO;
    }
    return E_DOCUMENT_ITEM_TYPE_OTHER;
}

int CFileFilter::clearFileExtensionList() {
    if (m_pState == nullptr) {
        return 1;
    }
    m_pState->vShown.clear();
    return 0;
}

int CFileFilter::setFileExtensionList(const std::vector<E_DOCUMENT_ITEM_TYPE>& types) {
    if (m_pState == nullptr) {
        return 1;
    }
    m_pState->vShown = types;
    return 0;
}

CDocumentItem::~CDocumentItem() = default;

CGuideItem::CGuideItem(E_DOCUMENT_ITEM_TYPE type, std::string name, std::string directory, unsigned long size)
    : eType(type), sName(std::move(name)), sDirectory(std::move(directory)), nSize(size) {}

CDocumentItem* CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE type, const std::string& name,
                                                         const std::string& directory, unsigned long size,
                                                         unsigned long, unsigned long, unsigned long,
                                                         E_DOCUMENT_ITEM_MODE) {
    return new (std::nothrow) CGuideItem(type, name, directory, size);
}

CDocumentItem* CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE type, unsigned int index,
                                                         unsigned long seconds) {
    return new (std::nothrow) CGuideItem(type, "Track " + std::to_string(index + 1), "", seconds);
}

CUIAUTODETECT* CUIAUTODETECT::GetOrCreateObject() {
    return nullptr;
}

void CUIAUTODETECT::DeleteAutoDetect() {}

int CUIAUTODETECT::CUIDiscDetect() {
    return 0;
}

struct CVIRTUALFOLDER_XML_ADAPTOR::SState {};

CVIRTUALFOLDER_XML_ADAPTOR::CVIRTUALFOLDER_XML_ADAPTOR(const char*) : m_pState(nullptr) {}

CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR() = default;

int CVIRTUALFOLDER_XML_ADAPTOR::getFolderInfo(const std::string&, SVIRTUAL_FOLDER_INFO&) {
    return 1;
}

bool CQelUpgradeManager::CheckPatchFiles(const std::string&, std::string&, long&, long&, long&, long&) {
    return false;
}

bool CQelUpgradeManager::ReadVersionNumber(const std::string&, long&, long&, long&, long&) {
    return false;
}

std::string CQelUpgradeManager::m_sCDriveDeviceMountPoint;
std::string CQelUpgradeManager::m_sLoopbackDevice;

// The listeners this host registers derive from these.
CDiscEventListener::~CDiscEventListener() = default;
CUsbEventListener::~CUsbEventListener() = default;
