// SPDX-License-Identifier: Apache-2.0
#pragma once

// One mount record: a line of the mount table, or an entry of the mapping list. Records
// are chained through pNext; the list's owner (CStorvane) owns every record.
struct SMOUNT_INFO {
    char szDevice[100] = {};
    char szDriveName[100] = {};
    char szMountPoint[100] = {};
    char szFsType[100] = {};
    char szOptions[100] = {};
    int nDump = 0;
    int nPass = 0;
    SMOUNT_INFO* pNext = nullptr;
};
