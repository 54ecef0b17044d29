// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

// What the library knows of each file system and partition type that it meets, in one
// table (FileSystemTable.cpp): how its partitions are recognised (the MBR type codes of
// the partitioning tool's Id column, the GPT type name of its Type column, the name
// libblkid gives the file system), what discovery does with them, the drivers that mount
// it with their options, and how its mount record and the library's messages name it.
//
//   row                 MBR codes (characters compared)     discovery  GPT type: code given
//   FAT                 6 b c e (1), 16 1c 1e (2)           mounted    basic data: FAT32 c, else e
//   NTFS                7 (1), 17 (2)                       mounted    basic data: 7
//   exFAT               NTFS's 7 (1), 17 (2)                mounted    basic data: 7
//   Linux               83 (2)                              listed     Linux filesystem: 83
//   Linux swap          82 (whole Id)                       left out   Linux swap: 82
//   extended            5 f 85 (whole Id)                   left out   none
//   EFI System          none (FAT's e takes ef)             -          EFI System: ef
//   Windows recovery    27 (whole Id)                       left out   Windows recovery environment: 27
//   Microsoft reserved  none                                -          Microsoft reserved: left out
//
//   row    probe name  record type  drivers (ufsd, the kernel's, FUSE)
//   FAT    vfat        vfat         vfat
//   NTFS   ntfs        "ntfs "      ufsd, ntfs3, ntfs-3g
//   exFAT  exfat       exfat        ufsd, exfat, exfat-fuse
//
// A one-character code compares only the first character, so every code that begins with
// 6, 7, b, c or e counts as well: ef (EFI System) and 75 are FAT-type and NTFS-type and
// are tried. A type code is looked up in the table's order and the first row whose code
// matches is taken: an MBR type 7 is NTFS's (ufsd serves both); on a system without ufsd
// the file system read from the partition decides between NTFS and exFAT, the two rows of
// that code. Only FAT, NTFS and exFAT have a probe name: they are what the library mounts.
//
// Constant data, made before main; the lookups run on any thread and never allocate.

// A driver of a file system, as a mount command names it and the options it takes.
struct SFileSystemDriver {
    enum EKind {
        UFSD,   // the appliance's ufsd: a kernel driver of NTFS and exFAT
        KERNEL, // a driver of the running kernel: mount(2) applies the mount's flags
        FUSE,   // a FUSE driver, a process started by mount.NAME, which passes the flags
                // it knows to the kernel and leaves out the others (nosymfollow)
    };

    EKind eKind;
    const char* szName;                // the kernel's type or the helper's name ("ntfs3", "ntfs-3g")
    const char* szFixedTypeOption;     // in a fixed partition's mount ("" lets mount find the type)
    const char* szRemovableTypeOption; // in a USB disk's mount
    const char* szCharsetOption;       // the character-set option it accepts; also the record's options
    // What makes every file root's and writable by root alone, as the kernel's vfat gives
    // them ("-o uid=0,gid=0,umask=022 "): a FUSE driver not told so gives every file mode
    // 0777, so that every local user may change it. "" for the kernel's drivers, which
    // give that by default, and for ufsd, whose commands stay the appliance's.
    const char* szOwnerOption;
};

// A file system or partition type: one row of the table.
struct SFileSystem {
    // What discovery does with a partition of one of the row's MBR codes.
    enum EDiscovery {
        MOUNTED,  // mounts it and gives it a drive name
        LISTED,   // lists it in the mapping list, unmounted
        LEFT_OUT, // nothing
    };
    // What a GPT partition of the row's type counts as.
    enum EGpt {
        NO_GPT_TYPE,        // the row has none
        GPT_AS_CODE,        // the MBR code szCode
        GPT_BY_FILE_SYSTEM, // the code of the row whose file system it holds (szCode, or
                            // szVersionCode for the version szVersion): the rows of that
                            // GPT type are told apart by their probe names
        GPT_LEFT_OUT,       // nothing, silently: never data of the user's
    };
    // An MBR type code, compared over its first nCompared characters; kWholeId: the Id
    // must be the code.
    struct STypeCode {
        const char* szCode;
        size_t nCompared;
    };
    static constexpr size_t kWholeId = 0;

    struct SMbr {
        STypeCode aCodes[8]; // ends at the first null szCode
        EDiscovery eDiscovery;
    };
    struct SGpt {
        const char* szType; // the type's name in the listing, or null
        EGpt eTreatment;
        const char* szCode;
        // A version of the file system whose partitions get szVersionCode instead (FAT32
        // gets c, where FAT12 and FAT16 get e); or null.
        const char* szVersion;
        const char* szVersionCode;
    };
    struct SMounting {
        const char* szProbeType;  // the file system as libblkid names it, or null
        const char* szRecordType; // the mount record's file-system type, or null
        // Its drivers, in the order they are preferred: ufsd where the system has it, the
        // kernel's where the kernel has it, else the FUSE one; null where there is none.
        const SFileSystemDriver* pUfsd;
        const SFileSystemDriver* pKernel;
        const SFileSystemDriver* pFuse;
    };

    const char* szName; // how messages name it: "FAT", "NTFS", "exFAT", ...
    SMbr mbr;
    SGpt gpt;
    SMounting mounting;
};

// The first row with an MBR code that the Id `typeId` matches, or null.
const SFileSystem* fileSystemOfTypeCode(const char* typeId);
// Whether `typeId` matches one of the MBR codes of `fileSystem`.
bool hasTypeCode(const SFileSystem& fileSystem, const char* typeId);
// The first row of the GPT type named `gptType` ("Microsoft basic data"), or null.
const SFileSystem* fileSystemOfGptType(const char* gptType);
// The row of the file system that libblkid names `probeType` ("vfat", "ntfs", "exfat"), or
// null for one that the library does not mount.
const SFileSystem* fileSystemOfProbeType(const std::string& probeType);
