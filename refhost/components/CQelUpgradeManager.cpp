// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CQelUpgradeManager.h"

#include "refhost/components/CSettingsStore.h"
#include "refhost/components/PatchVersion.h"

#include <fstream>

#include <sys/stat.h>

// The reference host keeps an upgrade patch on a partition in one directory:
//
//   <mount point>storvane-patch/version    one line "major.minor.revision.build"
//   <mount point>storvane-patch/patch.img  the patch's image, a regular file that is not empty
//
// CheckPatchFiles accepts the patch when both files are there, the version reads and it
// is newer than the four numbers passed in. It then raises the numbers to the patch's
// version and names the patch's loopback device, /dev/loop7: the host keeps the last of
// the kernel's default eight loop devices for the patch image, so that it does not meet
// the devices that other tools take from the first free one. Nothing is attached here.
// A patch that is not accepted leaves the numbers and the device text as they were.
//
// The library carries the numbers from one partition to the next, so among the lettered
// partitions the first one holding the newest patch stays recorded. Before its final check
// it sets the numbers to the installed version (ReadVersionNumber with the setting
// LinZentrova_PATCHVERSION), so that check answers whether the recorded partition holds a
// patch newer than the one installed. ReadVersionNumber leaves the numbers untouched when
// the setting is missing or malformed; the library has set them to 0.0.0.0 then, so any
// patch found counts as newer.

std::string CQelUpgradeManager::m_sCDriveDeviceMountPoint;
std::string CQelUpgradeManager::m_sLoopbackDevice;

namespace {

const char kPatchDirectory[] = "storvane-patch";
const char kVersionFile[] = "version";
const char kPayloadFile[] = "patch.img";
const char kPatchLoopDevice[] = "/dev/loop7";

// Longer than any version line worth reading; a longer file is not a version file.
const std::streamsize kVersionFileLimit = 256;

bool isDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isNonEmptyFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
}

bool readVersionFile(const std::string& path, SPATCH_VERSION& version) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kVersionFileLimit) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<size_t>(kVersionFileLimit), '\0');
    in.read(&text[0], kVersionFileLimit);
    text.resize(static_cast<size_t>(in.gcount()));
    return !in.bad() && parsePatchVersion(text, version);
}

} // namespace

bool CQelUpgradeManager::CheckPatchFiles(const std::string& mountPoint, std::string& loopbackDevice,
                                         long& major, long& minor, long& revision, long& build) {
    // No partition recorded yet: an empty text would name a directory relative to
    // wherever the host runs.
    if (mountPoint.empty() || mountPoint[0] != '/') {
        return false;
    }
    try {
        const std::string directory =
            mountPoint + (mountPoint.back() == '/' ? "" : "/") + kPatchDirectory + "/";
        SPATCH_VERSION patch;
        if (!isDirectory(directory) || !isNonEmptyFile(directory + kPayloadFile) ||
            !readVersionFile(directory + kVersionFile, patch) ||
            !isNewerPatchVersion(patch, SPATCH_VERSION{major, minor, revision, build})) {
            return false;
        }
        loopbackDevice = kPatchLoopDevice;
        major = patch.nMajor;
        minor = patch.nMinor;
        revision = patch.nRevision;
        build = patch.nBuild;
        return true;
    } catch (...) {
        return false;
    }
}

bool CQelUpgradeManager::ReadVersionNumber(const std::string& key, long& major, long& minor, long& revision,
                                           long& build) {
    std::string text;
    SPATCH_VERSION installed;
    try {
        if (!CSettingsStore::load().getText(key, text) || !parsePatchVersion(text, installed)) {
            return false;
        }
    } catch (...) {
        return false;
    }
    major = installed.nMajor;
    minor = installed.nMinor;
    revision = installed.nRevision;
    build = installed.nBuild;
    return true;
}
