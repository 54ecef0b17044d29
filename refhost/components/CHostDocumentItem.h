// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/host/CDocumentItem.h"
#include "storvane/host/E_DOCUMENT_ITEM_MODE.h"
#include "storvane/host/E_DOCUMENT_ITEM_TYPE.h"

#include <string>

// The reference host's document item: keeps every argument it was made with. An entry
// item (file, folder) has a name and directory; a track item has an index and a length.
class CHostDocumentItem : public CDocumentItem {
public:
    enum EKind { KIND_ENTRY, KIND_TRACK };

    CHostDocumentItem(E_DOCUMENT_ITEM_TYPE type, const std::string& name, const std::string& directory,
                      unsigned long size, unsigned long mtime, unsigned long atime, unsigned long ctime,
                      E_DOCUMENT_ITEM_MODE mode);
    CHostDocumentItem(E_DOCUMENT_ITEM_TYPE type, unsigned int index, unsigned long seconds);

    EKind m_eKind;
    E_DOCUMENT_ITEM_TYPE m_eType;
    std::string m_sName;
    std::string m_sDirectory;
    unsigned long m_nSize = 0;
    unsigned long m_nMtime = 0;
    unsigned long m_nAtime = 0;
    unsigned long m_nCtime = 0;
    E_DOCUMENT_ITEM_MODE m_eMode = E_DOCUMENT_ITEM_MODE_NONE;
    unsigned int m_nIndex = 0;
    unsigned long m_nSeconds = 0;
};
