// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CQelUpgradeManager.h"
#include "tests/host/FakeHost.h"

#include <algorithm>

// Answers patch and version queries from the fakehost globals, logging each call in
// g_upgradeCalls. CheckPatchFiles accepts only listed mount points, while ReadVersionNumber
// succeeds for any key. The two static strings are defined here and emptied by fakehost::reset().
std::string CQelUpgradeManager::m_sCDriveDeviceMountPoint;
std::string CQelUpgradeManager::m_sLoopbackDevice;

namespace {

std::string versionText(long major, long minor, long revision, long build) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision) + "." +
           std::to_string(build);
}

} // namespace

bool CQelUpgradeManager::CheckPatchFiles(const std::string& mountPoint, std::string& loopbackDevice,
                                         long& major, long& minor, long& revision, long& build) {
    fakehost::g_upgradeCalls.push_back("check " + mountPoint + " " + loopbackDevice + " " +
                                       versionText(major, minor, revision, build));
    const std::vector<std::string>& accepted = fakehost::g_acceptedPatchMounts;
    if (std::find(accepted.begin(), accepted.end(), mountPoint) == accepted.end()) {
        // A refusal leaves loopbackDevice as it was; the four version numbers aren't changed on
        // either path.
        return false;
    }
    loopbackDevice = fakehost::g_sPatchLoopback;
    return true;
}

bool CQelUpgradeManager::ReadVersionNumber(const std::string& key, long& major, long& minor, long& revision,
                                           long& build) {
    fakehost::g_upgradeCalls.push_back("version " + key);
    major = fakehost::g_installedVersion[0];
    minor = fakehost::g_installedVersion[1];
    revision = fakehost::g_installedVersion[2];
    build = fakehost::g_installedVersion[3];
    return true;
}
