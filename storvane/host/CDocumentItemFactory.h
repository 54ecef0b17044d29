// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/host/CDocumentItem.h"
#include "storvane/host/E_DOCUMENT_ITEM_MODE.h"
#include "storvane/host/E_DOCUMENT_ITEM_TYPE.h"

#include <string>

// The host's maker of document items. Both calls return a new item that the caller owns,
// or null when the host makes no item for these arguments. Called on the listing thread.
class CDocumentItemFactory {
public:
    // An item for a directory entry or a virtual folder. `directory` is the directory the
    // entry was read from; the times are seconds since 1970.
    static CDocumentItem* documentItemFactory(E_DOCUMENT_ITEM_TYPE type, const std::string& name,
                                              const std::string& directory, unsigned long size,
                                              unsigned long mtime, unsigned long atime, unsigned long ctime,
                                              E_DOCUMENT_ITEM_MODE mode);

    // An item for an audio track of a disc: its index in the track table, from 0, and its
    // length in seconds.
    static CDocumentItem* documentItemFactory(E_DOCUMENT_ITEM_TYPE type, unsigned int index,
                                              unsigned long seconds);
};
