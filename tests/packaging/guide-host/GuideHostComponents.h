// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/host/CDocumentItem.h"
#include "storvane/host/E_DOCUMENT_ITEM_TYPE.h"

#include <string>

// The guide host's document item: what the factory was given. Made by the factory, owned
// by whoever holds the list it is in (the library while it lists, the host afterwards).
class CGuideItem : public CDocumentItem {
public:
    CGuideItem(E_DOCUMENT_ITEM_TYPE type, std::string name, std::string directory, unsigned long size);
    E_DOCUMENT_ITEM_TYPE eType;
    std::string sName;
    std::string sDirectory;
    unsigned long nSize;
};
