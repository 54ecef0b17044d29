// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/host/SVIRTUAL_FOLDER_ITEM.h"

#include <string>
#include <vector>

// One folder set as the host's reader describes it. The library makes and destroys the
// record; the reader fills it. The record owns its items, each made singly with new.
struct SVIRTUAL_FOLDER_INFO {
    std::string sName;
    std::string sRootPath;
    int nMode = 1;
    std::vector<SVIRTUAL_FOLDER_ITEM*> vItems;

    SVIRTUAL_FOLDER_INFO() = default;
    SVIRTUAL_FOLDER_INFO(const SVIRTUAL_FOLDER_INFO&) = delete;
    SVIRTUAL_FOLDER_INFO& operator=(const SVIRTUAL_FOLDER_INFO&) = delete;

    ~SVIRTUAL_FOLDER_INFO() {
        for (SVIRTUAL_FOLDER_ITEM*& pItem : vItems) {
            delete pItem;
            pItem = nullptr;
        }
        vItems.clear();
    }
};
