// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/host/E_DOCUMENT_ITEM_TYPE.h"

#include <string>
#include <vector>

// The host's file-type filter. Each CStorvane owns one, made with new at construction
// and deleted at destruction. getFileType runs on the thread that lists a directory, the
// other two on the thread that calls setFileTypes; the library takes no lock around them.
// The filter's state lives behind an opaque pointer so that any host can supply its own.
class CFileFilter {
public:
    CFileFilter();
    ~CFileFilter();
    CFileFilter(const CFileFilter&) = delete;
    CFileFilter& operator=(const CFileFilter&) = delete;

    // The item type of the plain file `path`. The library passes `flag` as true.
    E_DOCUMENT_ITEM_TYPE getFileType(const std::string& path, const bool& flag) const;

    // Forget the item types to show. 0 for success.
    int clearFileExtensionList();

    // Show the files of these item types. The vector stays the caller's. 0 for success.
    int setFileExtensionList(const std::vector<E_DOCUMENT_ITEM_TYPE>& types);

    struct SState;

private:
    // Read only by the host's implementation of the class (clang warns elsewhere).
    [[maybe_unused]] SState* m_pState;
};
