// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

struct SFileSystem;
struct SFileSystemDriver;

// How this system mounts each file system (a row of FileSystemTable.h), whose drivers
// differ from one system to another. The appliance's ufsd driver serves NTFS and exFAT
// when the system has it: a file-system type "ufsd" that the kernel lists in
// /proc/filesystems or has as a module, or a mount helper mount.ufsd in /sbin or
// /usr/sbin. Its mount commands are the appliance's own. Without it, NTFS is mounted with
// the kernel's ntfs3 when the kernel has it, else with ntfs-3g, and exFAT with the
// kernel's exfat, else with exfat-fuse; the partition's file system, read from the
// partition itself, then decides between them (an MBR type 7 holds either). A file system
// with one driver (FAT: the kernel's vfat) is always mounted with it.
//
// Whether the running kernel has the per-mount flag nosymfollow (Linux 5.10 and later),
// which keeps removable media from having their symbolic links followed (MountOptions.h),
// is told by its release, /proc/sys/kernel/osrelease.
//
// Both are decided once, the first time a mount asks, from what the system offers through
// the platform (CPlatform: /proc/filesystems, /proc/sys/kernel/osrelease, the running
// kernel's module directories, the helpers' paths). A choice of drivers other than ufsd is
// told in one line on standard output, at the first mount of NTFS or exFAT; with ufsd, the
// appliance's output stays as it is. Owned by its CStorvane and used only while the
// object's command lock is held, which guards it; may throw std::bad_alloc, after which
// the next use decides again.
class CFileSystemDrivers {
public:
    // Whether NTFS and exFAT go through ufsd, with the appliance's commands.
    bool usesUfsd();
    // The driver that mounts `fileSystem` on this system; null for a row that the library
    // does not mount.
    const SFileSystemDriver* driverOf(const SFileSystem& fileSystem);

    // The options of a mount of removable media by `driver` besides its own (MountOptions.h):
    // kNoSetUserIdDevicesOrLinks for a kernel driver or ufsd on a kernel with nosymfollow,
    // else kNoSetUserIdOrDevices. Without a driver: those of a kernel driver, for the disc
    // and the appliance's vfat mounts of USB disks.
    const char* removableMediaOption(const SFileSystemDriver& driver);
    const char* removableMediaOption();
    // Whether a mount of removable media by `driver` is followed by kNoLinksRemount: a FUSE
    // driver on a kernel with nosymfollow.
    bool remountsAgainstLinks(const SFileSystemDriver& driver);

private:
    void readKernel();
    void choose();

    bool m_bKernelRead = false;
    std::string m_sRelease;
    bool m_bNoSymFollow = false;
    bool m_bChosen = false;
    bool m_bUfsd = false;
    const SFileSystemDriver* m_pNtfs = nullptr;
    const SFileSystemDriver* m_pExfat = nullptr;
};
