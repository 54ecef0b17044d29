// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CDocumentItemFactory.h"

#include "refhost/components/CHostDocumentItem.h"

#include <new>

// Makes document items in two shapes, file or folder entries and disc tracks, each through its own
// factory overload and constructor, with m_eKind recording the shape. The factories return a raw
// pointer that nothing here keeps, or null when no item is made.
CDocumentItem::~CDocumentItem() = default;

CHostDocumentItem::CHostDocumentItem(E_DOCUMENT_ITEM_TYPE type, const std::string& name,
                                     const std::string& directory, unsigned long size, unsigned long mtime,
                                     unsigned long atime, unsigned long ctime, E_DOCUMENT_ITEM_MODE mode)
    : m_eKind(KIND_ENTRY), m_eType(type), m_sName(name), m_sDirectory(directory), m_nSize(size),
      m_nMtime(mtime), m_nAtime(atime), m_nCtime(ctime), m_eMode(mode) {}

// The entry fields keep their class defaults: empty name and directory, zero size and times,
// E_DOCUMENT_ITEM_MODE_NONE.
CHostDocumentItem::CHostDocumentItem(E_DOCUMENT_ITEM_TYPE type, unsigned int index, unsigned long seconds)
    : m_eKind(KIND_TRACK), m_eType(type), m_nIndex(index), m_nSeconds(seconds) {}

// Files whose type the filter does not show get no item.
CDocumentItem* CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE type, const std::string& name,
                                                         const std::string& directory, unsigned long size,
                                                         unsigned long mtime, unsigned long atime,
                                                         unsigned long ctime, E_DOCUMENT_ITEM_MODE mode) {
    if (type == E_DOCUMENT_ITEM_TYPE_UNKNOWN) {
        return nullptr;
    }
    // Null here means that the item's memory could not be had.
    return new (std::nothrow) CHostDocumentItem(type, name, directory, size, mtime, atime, ctime, mode);
}

CDocumentItem* CDocumentItemFactory::documentItemFactory(E_DOCUMENT_ITEM_TYPE type, unsigned int index,
                                                         unsigned long seconds) {
    // No type is turned away here, unlike in the entry overload, so null means only a failed
    // allocation.
    return new (std::nothrow) CHostDocumentItem(type, index, seconds);
}
