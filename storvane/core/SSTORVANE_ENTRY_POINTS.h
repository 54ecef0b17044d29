// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"
#include "storvane/core/CStorvane.h"

#include <cstddef>

// The table through which a host that loads the shared library reaches CStorvane. The
// library exports only two of its operations; everything else the host calls through
// this table, which the library hands it while it is being loaded:
//
//   extern "C" void storvaneAttachHost(const SSTORVANE_ENTRY_POINTS* pEntryPoints);
//
// The host defines that function and exports it from its executable (link it with
// -rdynamic, as the host components that the library calls must be exported anyway).
// The library calls it once from its load-time initialiser, before dlopen returns, with
// a table that stays valid until the library is unloaded, and once more with null while
// it is being unloaded. A host that defines no such function is simply not told.
//
// Compatibility: entries are only ever added at the end; nSize is the size of the table
// that the library filled. A host must not read an entry that lies beyond nSize: ask
// STORVANE_HAS_ENTRY (below) before it uses an entry that an older library may lack.
struct SSTORVANE_ENTRY_POINTS {
    unsigned int nSize;
    unsigned int nVersion;

    // A new object, or null when it could not be made. Destroy it with pfnDestroy.
    CStorvane* (*pfnCreate)();
    void (*pfnDestroy)(CStorvane* pObject);

    // Installs the platform that the library uses for everything it asks of the
    // operating system (null: the library's own POSIX platform), as setPlatform does
    // (Platform.h); returns the one it replaces. The host keeps ownership.
    CPlatform* (*pfnSetPlatform)(CPlatform* pPlatform);

    // The shared instance (CStorvane::getInstance, or null when it could not be made,
    // and releaseInstance).
    CStorvane* (*pfnGetInstance)();
    int (*pfnReleaseInstance)();

    // The operations of CStorvane meant for the host, as declared in CStorvane.h.
    int (CStorvane::*pfnRunCommand)(int command, char* buffer, const char* name);
    int (CStorvane::*pfnListDirectory)(const std::string& path, std::list<CDocumentItem*>& items,
                                       int recursive);
    int (CStorvane::*pfnSetFileTypes)(const std::vector<E_DOCUMENT_ITEM_TYPE>& types);
    FILE* (CStorvane::*pfnOpenFile)(const char* path, const char* mode);
    int (CStorvane::*pfnReadFile)(void* buffer, int size, int count, FILE* file);
    int (CStorvane::*pfnWriteFile)(const void* data, int size, int count, FILE* file);
    int (CStorvane::*pfnCloseFile)(FILE* file);
    int (CStorvane::*pfnGetPartitionMappingTable)(std::vector<std::string>& mountPaths,
                                                  std::vector<std::string>& driveNames);
    int (CStorvane::*pfnFindDriveName)(const std::string& mountPath, std::string& driveName);
    int (CStorvane::*pfnFindMountPath)(const std::string& driveName, std::string& mountPath);
    int (CStorvane::*pfnWindowsToLinuxPath)(const std::string& in, std::string& out);
    int (CStorvane::*pfnLinuxToWindowsPath)(const std::string& in, std::string& out);
    int (CStorvane::*pfnVirtualToRealPath)(const std::string& in, std::string& out);
    void (CStorvane::*pfnLockCDRom)(int lockbit);
    int (CStorvane::*pfnEjectDiscTray)(bool open);
    void (CStorvane::*pfnStartDiscMonitor)();
    void (CStorvane::*pfnStopDiscMonitor)();
    void (CStorvane::*pfnAddDiscListener)(CDiscEventListener* listener);
    void (CStorvane::*pfnRemoveDiscListener)(CDiscEventListener* listener);
    bool (CStorvane::*pfnIsTrayOpen)();
    void (CStorvane::*pfnStartUsbMonitor)();
    void (CStorvane::*pfnStopUsbMonitor)();
    void (CStorvane::*pfnAddUsbListener)(CUsbEventListener* listener);
    void (CStorvane::*pfnRemoveUsbListener)(CUsbEventListener* listener);
    bool (CStorvane::*pfnHasUsbSlot)(char letter);
    int (CStorvane::*pfnGetDrivesHolder)();

    // The library's own version ("0.1.0"), a static text that lives as long as the table.
    const char* pszVersion;
};

const unsigned int STORVANE_ENTRY_POINTS_VERSION = 1;

// Whether the table `pTable` (as the library handed it over; null counts as no table) has
// the entry `member`, that is whether the library filled it up to that entry's end. A host
// built against a newer header than the loaded library's asks before it uses a newer entry:
//   if (!STORVANE_HAS_ENTRY(pTable, pfnGetDrivesHolder)) { ...the library lacks it... }
#define STORVANE_HAS_ENTRY(pTable, member)                                                                   \
    ((pTable) != nullptr &&                                                                                  \
     (pTable)->nSize >= offsetof(SSTORVANE_ENTRY_POINTS, member) + sizeof(SSTORVANE_ENTRY_POINTS::member))

// The library's two exported functions, for a host that loads it with dlopen and looks them
// up with dlvsym(handle, STORVANE_SYMBOL_..., STORVANE_SYMBOL_VERSION) rather than linking
// with -lstorvane. Each is the member function with the object as its first argument; the
// table's pfnGetPartitionMappingTable and pfnLockCDRom are the same functions.
#define STORVANE_SYMBOL_VERSION "EXPORTED"
#define STORVANE_SYMBOL_GET_PARTITION_MAPPING_TABLE                                                          \
    "_ZN9CStorvane24getPartitionMappingTableERSt6vectorINSt7__cxx1112basic_stringIcSt11char_"                \
    "traitsIcESaIcEEESaIS6_EES9_"
#define STORVANE_SYMBOL_LOCK_CDROM "_ZN9CStorvane9lockCDRomEi"
typedef int (*STORVANE_PFN_GET_PARTITION_MAPPING_TABLE)(CStorvane* pObject,
                                                        std::vector<std::string>& mountPaths,
                                                        std::vector<std::string>& driveNames);
typedef void (*STORVANE_PFN_LOCK_CDROM)(CStorvane* pObject, int lockbit);

extern "C" void storvaneAttachHost(const SSTORVANE_ENTRY_POINTS* pEntryPoints);
