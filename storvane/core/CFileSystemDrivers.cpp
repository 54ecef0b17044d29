// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CFileSystemDrivers.h"

#include "storvane/core/Platform.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// The FUSE drivers name files in UTF-8 and accept the library's own character-set option;
// the kernel's drivers take the character set by name.
const CFileSystemDrivers::SMount kUfsdNtfs = {"-t ufsd ", "-o utf8 ", "ntfs "};
const CFileSystemDrivers::SMount kUfsdExfat = {"-t ufsd ", "-o utf8 ", "exfat"};
const CFileSystemDrivers::SMount kKernelNtfs3 = {"-t ntfs3 ", "-o iocharset=utf8 ", "ntfs "};
const CFileSystemDrivers::SMount kNtfs3g = {"-t ntfs-3g ", "-o utf8 ", "ntfs "};
const CFileSystemDrivers::SMount kKernelExfat = {"-t exfat ", "-o iocharset=utf8 ", "exfat"};
const CFileSystemDrivers::SMount kExfatFuse = {"-t exfat-fuse ", "-o utf8 ", "exfat"};

bool exists(const std::string& path) {
    struct stat status;
    return getPlatform().stat(path, status) == 0;
}

// The first line of a text file, without its line end; empty when it cannot be read.
std::string firstLine(const std::string& path) {
    std::unique_ptr<CLineReader> reader = getPlatform().openTextFile(path);
    char line[256] = "";
    if (!reader || !reader->readLine(line, sizeof line)) {
        return std::string();
    }
    return std::string(line, std::strcspn(line, "\r\n"));
}

// Whether /proc/filesystems lists `type`: lines of an optional "nodev", a tab, the name.
bool kernelLists(const std::string& type) {
    std::unique_ptr<CLineReader> reader = getPlatform().openTextFile("/proc/filesystems");
    char line[256];
    while (reader && reader->readLine(line, sizeof line)) {
        const char* name = std::strrchr(line, '\t');
        name = name != nullptr ? name + 1 : line;
        if (std::string(name, std::strcspn(name, " \r\n")) == type) {
            return true;
        }
    }
    return false;
}

// Whether the running kernel can mount `type`: registered already, or a module of that
// name among the file-system modules of the running kernel (loaded by the mount).
bool kernelHas(const std::string& type, const std::string& release) {
    return kernelLists(type) ||
           (!release.empty() && exists("/lib/modules/" + release + "/kernel/fs/" + type));
}

// Whether mount finds a helper for `type` (mount.TYPE).
bool helperExists(const std::string& type) {
    return exists("/sbin/mount." + type) || exists("/usr/sbin/mount." + type);
}

} // namespace

bool CFileSystemDrivers::usesUfsd() {
    choose();
    return m_bUfsd;
}

const CFileSystemDrivers::SMount* CFileSystemDrivers::mountFor(const std::string& fileSystem) {
    choose();
    if (fileSystem == "ntfs") {
        return m_pNtfs;
    }
    if (fileSystem == "exfat") {
        return m_pExfat;
    }
    return nullptr;
}

void CFileSystemDrivers::choose() {
    if (m_bChosen) {
        return;
    }
    const std::string release = firstLine("/proc/sys/kernel/osrelease");
    m_bUfsd = kernelHas("ufsd", release) || helperExists("ufsd");
    if (m_bUfsd) {
        m_pNtfs = &kUfsdNtfs;
        m_pExfat = &kUfsdExfat;
    } else {
        const bool ntfs3 = kernelHas("ntfs3", release);
        const bool exfat = kernelHas("exfat", release);
        m_pNtfs = ntfs3 ? &kKernelNtfs3 : &kNtfs3g;
        m_pExfat = exfat ? &kKernelExfat : &kExfatFuse;
        // A FUSE driver that is not installed is named as such: its mounts will fail.
        std::printf("CStorvane: NTFS partitions are mounted with %s, exFAT partitions with %s\n",
                    ntfs3                     ? "the kernel's ntfs3"
                    : helperExists("ntfs-3g") ? "ntfs-3g"
                                              : "ntfs-3g (not installed)",
                    exfat                        ? "the kernel's exfat"
                    : helperExists("exfat-fuse") ? "exfat-fuse"
                                                 : "exfat-fuse (not installed)");
    }
    m_bChosen = true;
}
