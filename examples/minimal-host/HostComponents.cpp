// SPDX-License-Identifier: Apache-2.0
// The host components that libstorvane calls. A real host puts its own behaviour behind
// these declarations; these are the least that is correct: every file is shown with one
// type, there are no settings, no disc detection, no virtual folders and no upgrade patch.
#include "CMinimalItem.h"

#include "storvane/host/CDocumentItem.h"
#include "storvane/host/CDocumentItemFactory.h"
#include "storvane/host/CFileFilter.h"
#include "storvane/host/CQelUpgradeManager.h"
#include "storvane/host/CUIAUTODETECT.h"
#include "storvane/host/CVIRTUALFOLDER_XML_ADAPTOR.h"
#include "storvane/host/getRegInt.h"

#include <new>
#include <string>
#include <vector>

int getRegInt(const char*, int defaultValue) {
    return defaultValue;
}

// Files are not sorted by type: every plain file is "other", and every type is shown. A
// real filter keeps what it was told to show in its state.
struct CFileFilter::SState {};

CFileFilter::CFileFilter() : m_pState(new (std::nothrow) SState) {}

CFileFilter::~CFileFilter() {
    delete m_pState;
}

E_DOCUMENT_ITEM_TYPE CFileFilter::getFileType(const std::string&, const bool&) const {
    return E_DOCUMENT_ITEM_TYPE_OTHER;
}

int CFileFilter::clearFileExtensionList() {
    return 0;
}

int CFileFilter::setFileExtensionList(const std::vector<E_DOCUMENT_ITEM_TYPE>&) {
    return 0;
}

// The library deletes the items of a listing through this destructor.
CDocumentItem::~CDocumentItem() = default;

CDocumentItem* CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE type, const std::string& name,
                                                         const std::string&, unsigned long, unsigned long,
                                                         unsigned long, unsigned long, E_DOCUMENT_ITEM_MODE) {
    return new (std::nothrow) CMinimalItem(type, name);
}

CDocumentItem* CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE type, unsigned int index,
                                                         unsigned long) {
    return new (std::nothrow) CMinimalItem(type, "Track " + std::to_string(index + 1));
}

// No disc detection: the library then walks the disc's directory as it is.
CUIAUTODETECT* CUIAUTODETECT::GetOrCreateObject() {
    return nullptr;
}

void CUIAUTODETECT::DeleteAutoDetect() {}

int CUIAUTODETECT::CUIDiscDetect() {
    return 0;
}

// No virtual folders: no file describes a folder set.
struct CVIRTUALFOLDER_XML_ADAPTOR::SState {};

CVIRTUALFOLDER_XML_ADAPTOR::CVIRTUALFOLDER_XML_ADAPTOR(const char*) : m_pState(new (std::nothrow) SState) {}

CVIRTUALFOLDER_XML_ADAPTOR::~CVIRTUALFOLDER_XML_ADAPTOR() {
    delete m_pState;
}

int CVIRTUALFOLDER_XML_ADAPTOR::getFolderInfo(const std::string&, SVIRTUAL_FOLDER_INFO&) {
    return 1;
}

// No upgrade patch is ever found.
bool CQelUpgradeManager::CheckPatchFiles(const std::string&, std::string&, long&, long&, long&, long&) {
    return false;
}

bool CQelUpgradeManager::ReadVersionNumber(const std::string&, long&, long&, long&, long&) {
    return false;
}

std::string CQelUpgradeManager::m_sCDriveDeviceMountPoint;
std::string CQelUpgradeManager::m_sLoopbackDevice;
