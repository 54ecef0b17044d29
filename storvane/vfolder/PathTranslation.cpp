// SPDX-License-Identifier: Apache-2.0
#include "storvane/vfolder/CPathMap.h"

#include <algorithm>
#include <new>

namespace {

// A drive path starts with a character from "A" to "z" (the six between "Z" and "a"
// included) followed by ":".
bool hasDrivePrefix(const std::string& path) {
    if (path.size() < 2 || path[1] != ':') {
        return false;
    }
    const unsigned char first = static_cast<unsigned char>(path[0]);
    return first >= 'A' && first <= 'z';
}

// The fixed-disk mount directory at the start of a canonical path beginning with "/mnt/hd":
// the text up to the first "/" that follows a character outside "/mnthd", or the whole path.
std::string fixedDiskMountOf(const std::string& path) {
    const size_t other = path.find_first_not_of("/mnthd");
    if (other == std::string::npos) {
        return path;
    }
    return path.substr(0, path.find('/', other));
}

// A drive name that discovery gives a fixed partition: an upper-case letter and ":".
// Partitions named by their device, the disc and USB disks have other names.
bool isLetteredDrive(const std::string& driveName) {
    return driveName.size() == 2 && driveName[0] >= 'A' && driveName[0] <= 'Z' && driveName[1] == ':';
}

// Whether the canonical `path` is the absolute directory `mount` or lies below it.
bool liesUnder(const std::string& path, const std::string& mount) {
    if (mount.size() < 2 || mount[0] != '/' || path.compare(0, mount.size(), mount) != 0) {
        return false;
    }
    return path.size() == mount.size() || path[mount.size()] == '/';
}

} // namespace

std::string CPathMap::driveToLinuxPath(const std::string& in, const std::string& rootPath,
                                       int& result) const {
    result = 1;
    std::string text = in;
    if (text.empty()) {
        return text;
    }
    if (hasDrivePrefix(text)) {
        const std::string drive = text.substr(0, 2);
        for (const SDRIVE_MAPPING* pMapping : m_driveMappings) {
            if (pMapping->sDriveName == drive) {
                text.replace(0, 2, pMapping->sMountPath);
                result = 0;
                break;
            }
        }
        // An unmapped drive, or a mapping to a relative mount path, is placed under the root.
        if (text.empty() || text[0] != '/') {
            text.insert(0, rootPath + "/");
        }
    }
    std::replace(text.begin(), text.end(), '\\', '/');
    return normalizePath(text);
}

int CPathMap::windowsToLinuxPath(const std::string& in, std::string& out) const {
    try {
        int result = 1;
        out = driveToLinuxPath(in, m_sRootPath, result);
        return result;
    } catch (const std::bad_alloc&) {
        out.clear();
        return 1;
    }
}

int CPathMap::linuxToWindowsPath(const std::string& in, std::string& out) const {
    try {
        int result = 1;
        std::string text = normalizePath(in);
        if (text.compare(0, 7, "/mnt/hd") == 0) {
            const std::string mount = fixedDiskMountOf(text);
            for (const SDRIVE_MAPPING* pMapping : m_driveMappings) {
                if (pMapping->sMountPath == mount) {
                    text.replace(0, mount.size(), pMapping->sDriveName);
                    result = 0;
                    break;
                }
            }
        } else {
            // Fixed partitions of disks with other device names ("/mnt/vda2"): only the
            // lettered ones, so the disc and USB disks stay Linux paths.
            for (const SDRIVE_MAPPING* pMapping : m_driveMappings) {
                if (isLetteredDrive(pMapping->sDriveName) && liesUnder(text, pMapping->sMountPath)) {
                    text.replace(0, pMapping->sMountPath.size(), pMapping->sDriveName);
                    result = 0;
                    break;
                }
            }
        }
        if (result == 0) {
            std::replace(text.begin(), text.end(), '/', '\\');
        }
        out.swap(text);
        return result;
    } catch (const std::bad_alloc&) {
        out.clear();
        return 1;
    }
}

int CPathMap::virtualToRealPath(const std::string& in, std::string& out) const {
    try {
        std::string text = normalizePath(in);
        for (const SFOLDER_ENTRY* pEntry : m_folderEntries) {
            const std::string virtualPath = pEntry->sLocation + "/" + pEntry->sName;
            if (virtualPath.size() <= text.size() && text.compare(0, virtualPath.size(), virtualPath) == 0) {
                out = pEntry->sRealLocation + "/" + pEntry->sRealName + text.substr(virtualPath.size());
                return 0;
            }
        }
        out.swap(text);
        return 1;
    } catch (const std::bad_alloc&) {
        out.clear();
        return 1;
    }
}
