// SPDX-License-Identifier: Apache-2.0
#pragma once

// Results of the reference host's virtual folder reader (CVIRTUALFOLDER_XML_ADAPTOR::
// getFolderInfo). The library tells only 0 from the rest; the other values say why a file
// does not describe the folder set asked for.
enum E_VIRTUAL_FOLDER_XML_RESULT {
    E_VIRTUAL_FOLDER_XML_RESULT_OK = 0,
    E_VIRTUAL_FOLDER_XML_RESULT_UNREADABLE = 1,  // missing, unreadable, not XML, or another root element
    E_VIRTUAL_FOLDER_XML_RESULT_NO_SUCH_SET = 2, // no folder set of that name
    E_VIRTUAL_FOLDER_XML_RESULT_BAD_SET = 3      // the set lacks a field, has a bad mode or a stray element
};
