// SPDX-License-Identifier: Apache-2.0
#pragma once

// How the host presents a document item. Every item the library asks for is a browsable
// entry of the storage, E_DOCUMENT_ITEM_MODE_STORAGE.
enum E_DOCUMENT_ITEM_MODE {
    E_DOCUMENT_ITEM_MODE_NONE = 0,
    E_DOCUMENT_ITEM_MODE_PLAYLIST = 1,
    E_DOCUMENT_ITEM_MODE_LIBRARY = 2,
    E_DOCUMENT_ITEM_MODE_SEARCH = 3,
    E_DOCUMENT_ITEM_MODE_STORAGE = 4
};
