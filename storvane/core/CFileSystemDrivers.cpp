// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CFileSystemDrivers.h"

#include "storvane/core/FileSystemTable.h"
#include "storvane/core/MountOptions.h"
#include "storvane/core/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

bool exists(const std::string& path) {
    struct stat status;
    return getPlatform().stat(path, status) == 0;
}

// The first line of a text file, without its line end; empty when it cannot be
// read.
std::string firstLine(const std::string& path) {
    std::unique_ptr<CLineReader> reader = getPlatform().openTextFile(path);
    char line[256] = "";
    if (!reader || !reader->readLine(line, sizeof line)) {
        return std::string();
    }
    return std::string(line, std::strcspn(line, "\r\n"));
}

// Whether /proc/filesystems lists `type`: lines of an optional "nodev", a tab,
// the name.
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

// Whether the running kernel can mount `type`: registered already, or a module
// of that name among the file-system modules of the running kernel (loaded by
// the mount).
bool kernelHas(const std::string& type, const std::string& release) {
    return kernelLists(type) ||
           (!release.empty() && exists("/lib/modules/" + release + "/kernel/fs/" + type));
}

// Whether mount finds a helper for `type` (mount.TYPE).
bool helperExists(const std::string& type) {
    return exists("/sbin/mount." + type) || exists("/usr/sbin/mount." + type);
}

// Whether a kernel of `release` ("6.1.0-28-686") has the per-mount flag
// nosymfollow: Linux 5.10 and later. A release that cannot be read or does not
// begin with two numbers has not.
bool hasNoSymFollow(const std::string& release) {
    const char* text = release.c_str();
    char* end = nullptr;
    const long major = std::strtol(text, &end, 10);
    if (end == text || *end != '.') {
        return false;
    }
    text = end + 1;
    const long minor = std::strtol(text, &end, 10);
    if (end == text) {
        return false;
    }
    return major > 5 || (major == 5 && minor >= 10);
}

// Without ufsd: the kernel's driver of `fileSystem` where the kernel has it,
// else its FUSE driver.
const SFileSystemDriver* preferred(const SFileSystem& fileSystem, const std::string& release) {
    const SFileSystem::SMounting& mounting = fileSystem.mounting;
    return kernelHas(mounting.pKernel->szName, release) ? mounting.pKernel : mounting.pFuse;
}

// How the line of the choice names `driver`; a FUSE driver that is not
// installed is named as such: its mounts will fail.
std::string describe(const SFileSystemDriver& driver) {
    if (driver.eKind != SFileSystemDriver::FUSE) {
        return std::string("the kernel's ") + driver.szName;
    }
    return std::string(driver.szName) + (helperExists(driver.szName) ? "" : " (not installed)");
}

} // namespace

bool CFileSystemDrivers::usesUfsd() {
    choose();
    return m_bUfsd;
}

const SFileSystemDriver* CFileSystemDrivers::driverOf(const SFileSystem& fileSystem) {
    const SFileSystem::SMounting& mounting = fileSystem.mounting;
    if (mounting.pUfsd == nullptr && mounting.pFuse == nullptr) {
        return mounting.pKernel;
    }
    choose();
    if (&fileSystem == fileSystemOfProbeType("ntfs")) {
        return m_pNtfs;
    }
    if (&fileSystem == fileSystemOfProbeType("exfat")) {
        return m_pExfat;
    }
    return nullptr;
}

const char* CFileSystemDrivers::removableMediaOption(const SFileSystemDriver& driver) {
    readKernel();
    return m_bNoSymFollow && driver.eKind != SFileSystemDriver::FUSE ? kNoSetUserIdDevicesOrLinks
                                                                     : kNoSetUserIdOrDevices;
}

const char* CFileSystemDrivers::removableMediaOption() {
    readKernel();
    return m_bNoSymFollow ? kNoSetUserIdDevicesOrLinks : kNoSetUserIdOrDevices;
}

bool CFileSystemDrivers::remountsAgainstLinks(const SFileSystemDriver& driver) {
    readKernel();
    return m_bNoSymFollow && driver.eKind == SFileSystemDriver::FUSE;
}

void CFileSystemDrivers::readKernel() {
    if (m_bKernelRead) {
        return;
    }
    m_sRelease = firstLine("/proc/sys/kernel/osrelease");
    m_bNoSymFollow = hasNoSymFollow(m_sRelease);
    m_bKernelRead = true;
}

void CFileSystemDrivers::choose() {
    if (m_bChosen) {
        return;
    }
    readKernel();
    const SFileSystem& ntfs = *fileSystemOfProbeType("ntfs");
    const SFileSystem& exfat = *fileSystemOfProbeType("exfat");
    m_bUfsd = kernelHas("ufsd", m_sRelease) || helperExists("ufsd");
    if (m_bUfsd) {
        m_pNtfs = ntfs.mounting.pUfsd;
        m_pExfat = exfat.mounting.pUfsd;
    } else {
        m_pNtfs = preferred(ntfs, m_sRelease);
        m_pExfat = preferred(exfat, m_sRelease);
        std::printf("CStorvane: %s partitions are mounted with %s, %s partitions with %s\n", ntfs.szName,
                    describe(*m_pNtfs).c_str(), exfat.szName, describe(*m_pExfat).c_str());
    }
    m_bChosen = true;
}
