// SPDX-License-Identifier: Apache-2.0
#pragma once

// A document item of the host: one entry of a listing (file, folder, audio track).
// The host derives its concrete items from this class. The library never looks inside
// an item; it only destroys the caller's old items with delete through this virtual
// destructor when a listing replaces them.
class CDocumentItem {
public:
    virtual ~CDocumentItem();
};
