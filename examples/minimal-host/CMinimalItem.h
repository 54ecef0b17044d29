// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/host/CDocumentItem.h"
#include "storvane/host/E_DOCUMENT_ITEM_TYPE.h"

#include <string>
#include <utility>

// The minimal host's document item: its type and name. The factory makes it; the library
// deletes the old items of a listing through CDocumentItem's virtual destructor, and the
// host deletes the items a listing leaves it.
struct CMinimalItem : CDocumentItem {
    CMinimalItem(E_DOCUMENT_ITEM_TYPE type, std::string name) : eType(type), sName(std::move(name)) {}
    E_DOCUMENT_ITEM_TYPE eType;
    std::string sName;
};
