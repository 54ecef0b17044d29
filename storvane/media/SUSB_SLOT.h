// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/SDISK_MEDIUM.h"

// One disk of the USB monitor's table, by its slot (UsbSlotNames.h): nIndex is a USB disk's
// letter's distance from 'a' (1 for sdb), or an SD slot's kFirstCardSlot + N (mmcblkN).
// bPresent: the disk is listed and holds a medium (a card reader without a card is listed,
// not present). medium: the medium as last read while present. bReplaced: another medium took the
// place of the one that was there, seen by the last scan.
struct SUSB_SLOT {
    int nIndex = 0;
    bool bPresent = false;
    bool bChanged = false;
    bool bMounted = false;
    bool bSeen = false;
    bool bReplaced = false;
    SDISK_MEDIUM medium;
};
