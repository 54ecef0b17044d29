// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// How this system mounts NTFS and exFAT, whose drivers differ from one system to another.
// The appliance's ufsd driver serves both when the system has it: a file-system type
// "ufsd" that the kernel lists in /proc/filesystems or has as a module, or a mount helper
// mount.ufsd in /sbin or /usr/sbin. Its mount commands are the appliance's own, unchanged.
// Without it, NTFS is mounted with the kernel's ntfs3 when the kernel has it, else with
// ntfs-3g, and exFAT with the kernel's exfat, else with exfat-fuse; the partition's file
// system, read from the partition itself, then decides between them (an MBR type 7 holds
// either).
//
// The choice is made once, the first time a mount asks, from what the system offers
// through the platform (CPlatform: /proc/filesystems, /proc/sys/kernel/osrelease, the
// running kernel's module directories, the helpers' paths). A choice other than ufsd is
// told in one line on standard output; with ufsd, the appliance's output stays as it is.
// Owned by its CStorvane and used only while the object's command lock is held, which
// guards it; may throw std::bad_alloc, after which the next use chooses again.
class CFileSystemDrivers {
public:
    // How a mount command names a driver, and what its mount record says.
    struct SMount {
        const char* szTypeOption;    // "-t ufsd ", "-t ntfs-3g ", ...
        const char* szCharsetOption; // the character-set option text this driver accepts
        const char* szRecordType;    // the file-system type of the mount record
    };

    // Whether NTFS and exFAT go through ufsd, with the appliance's commands.
    bool usesUfsd();
    // The mount of a partition that holds `fileSystem` as the file-system probe names it
    // ("ntfs" or "exfat"); null for any other.
    const SMount* mountFor(const std::string& fileSystem);

private:
    void choose();

    bool m_bChosen = false;
    bool m_bUfsd = false;
    const SMount* m_pNtfs = nullptr;
    const SMount* m_pExfat = nullptr;
};
