// SPDX-License-Identifier: Apache-2.0
#pragma once

// One USB disk letter that the object has seen: nIndex is the letter's distance from 'a'
// (1 for sdb).
struct SUSB_SLOT {
    int nIndex = 0;
    bool bPresent = false;
    bool bChanged = false;
    bool bMounted = false;
    bool bSeen = false;
};
