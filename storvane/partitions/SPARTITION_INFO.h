// SPDX-License-Identifier: Apache-2.0
#pragma once

// One partition line of the partitioning tool's listing. Records are chained through
// pNext; CStorvane owns every record of its partition list.
struct SPARTITION_INFO {
    char szDevice[100] = {};
    bool bBoot = false;
    int nStart = 0;
    int nEnd = 0;
    int nBlocks = 0;
    char szId[3] = {};
    char szSystem[100] = {};
    SPARTITION_INFO* pNext = nullptr;
};
