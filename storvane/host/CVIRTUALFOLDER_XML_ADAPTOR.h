// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/host/SVIRTUAL_FOLDER_INFO.h"

#include <string>

// The host's reader of its virtual folder XML file. The library makes one with new for
// each load, asks it once and deletes it. Construction never fails; a file that cannot
// be read shows as a non-zero result of getFolderInfo.
class CVIRTUALFOLDER_XML_ADAPTOR {
public:
    explicit CVIRTUALFOLDER_XML_ADAPTOR(const char* xmlPath);
    ~CVIRTUALFOLDER_XML_ADAPTOR();
    CVIRTUALFOLDER_XML_ADAPTOR(const CVIRTUALFOLDER_XML_ADAPTOR&) = delete;
    CVIRTUALFOLDER_XML_ADAPTOR& operator=(const CVIRTUALFOLDER_XML_ADAPTOR&) = delete;

    // 0 when the file describes the folder set `name`; `info` then holds its name, root
    // path, mode and items. Any other result: the file does not describe that set, and
    // `info` is to be ignored.
    int getFolderInfo(const std::string& name, SVIRTUAL_FOLDER_INFO& info);

    struct SState;

private:
    // Read only by the host's implementation of the class (clang warns elsewhere).
    [[maybe_unused]] SState* m_pState;
};
