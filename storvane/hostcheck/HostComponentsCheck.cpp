// SPDX-License-Identifier: Apache-2.0
// What a host must define for the library to load: every host component that the library
// refers to, and the destructor of the document items that it deletes. This file is not
// part of the library. It is the archive libstorvane_host_check.a, which a host links
// together with -Wl,--undefined=storvane_host_defines_every_component (the pkg-config file
// and the CMake package's storvane::storvane_platform add both), so that a component the
// host lacks fails the host's link, naming the component and the function below that
// needs it, instead of dlopen at run time with one mangled name at a time. Nothing here is
// ever called.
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

extern "C" {

// The symbol that the host's link asks for: it brings this whole object, and so every
// reference below, into the link.
void storvane_host_defines_every_component() {}

void storvane_host_must_define_getRegInt(const char* key) {
    getRegInt(key, 0);
}

void storvane_host_must_define_CFileFilter(void* place, CFileFilter* filter, const std::string& path,
                                           const std::vector<E_DOCUMENT_ITEM_TYPE>& types) {
    new (place) CFileFilter();
    filter->getFileType(path, true);
    filter->clearFileExtensionList();
    filter->setFileExtensionList(types);
    filter->~CFileFilter();
}

void storvane_host_must_define_CDocumentItemFactory(const std::string& text) {
    CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE_OTHER, text, text, 0, 0, 0, 0,
                                              E_DOCUMENT_ITEM_MODE_STORAGE);
    CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE_AUDIO_TRACK, 0, 0);
}

void storvane_host_must_define_CDocumentItem(CDocumentItem* item) {
    item->CDocumentItem::~CDocumentItem();
}

void storvane_host_must_define_CUIAUTODETECT() {
    CUIAUTODETECT::GetOrCreateObject()->CUIDiscDetect();
    CUIAUTODETECT::DeleteAutoDetect();
}

void storvane_host_must_define_CVIRTUALFOLDER_XML_ADAPTOR(void* place, CVIRTUALFOLDER_XML_ADAPTOR* adaptor,
                                                          const std::string& name,
                                                          SVIRTUAL_FOLDER_INFO& info) {
    new (place) CVIRTUALFOLDER_XML_ADAPTOR(name.c_str());
    adaptor->getFolderInfo(name, info);
    adaptor->~CVIRTUALFOLDER_XML_ADAPTOR();
}

void storvane_host_must_define_CQelUpgradeManager(std::string& text, long& number) {
    CQelUpgradeManager::CheckPatchFiles(text, text, number, number, number, number);
    CQelUpgradeManager::ReadVersionNumber(text, number, number, number, number);
    CQelUpgradeManager::m_sCDriveDeviceMountPoint.swap(text);
    CQelUpgradeManager::m_sLoopbackDevice.swap(text);
}
}
