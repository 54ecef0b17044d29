// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

// The host's upgrade manager. The library uses its two static operations and two static
// texts from the upgrade patch check of runCommand, on the calling host thread.
class CQelUpgradeManager {
public:
    // True when the patch files under `mountPoint` (a mount path with a trailing "/") are
    // present and acceptable for the given version; `loopbackDevice` then names the
    // loopback device that belongs to them. Whatever the call leaves in the loopback text
    // and the four numbers, the library passes on unchanged to the next call.
    static bool CheckPatchFiles(const std::string& mountPoint, std::string& loopbackDevice, long& major,
                                long& minor, long& revision, long& build);

    // Fills the four version numbers from the host setting named `key`.
    static bool ReadVersionNumber(const std::string& key, long& major, long& minor, long& revision,
                                  long& build);

    // The mount path of the partition that holds the patch files, and its loopback device.
    static std::string m_sCDriveDeviceMountPoint;
    static std::string m_sLoopbackDevice;
};
