// SPDX-License-Identifier: Apache-2.0
#include "storvane/host/CUIAUTODETECT.h"

#include "refhost/components/DiscDetectStatus.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The reference host's disc detection asks the optical drive itself. The drive is
// $STORVANE_HOST_CDROM, else /dev/cdrom, read when the detector is made. Each detection
// opens it (read-only, non-blocking, so that an empty drive or an open tray does not
// hold the call), asks CDROM_DRIVE_STATUS and, when the drive reports a disc or cannot
// tell, CDROM_DISC_STATUS, and closes it again. The answers:
//
//    2  audio disc                       CDS_AUDIO
//    4  data disc                        CDS_DATA_1, CDS_DATA_2, CDS_XA_2_1, CDS_XA_2_2, CDS_MIXED
//   16  tray open                        drive (or disc) status CDS_TRAY_OPEN
//   17  no disc                          drive (or disc) status CDS_NO_DISC
//   18  drive not ready                  drive (or disc) status CDS_DRIVE_NOT_READY
//   19  disc that cannot be told         disc status CDS_NO_INFO, an unknown value, or a failed request;
//                                        a drive status of unknown value
//   20  no drive                         the device cannot be opened, or CDROM_DRIVE_STATUS fails on it
//                                        (a missing path, a regular file, a device of another kind)
//
// The mapping itself is discDetectStatus (DiscDetectStatus.h).
//
// There is one detector. The library asks for it, detects and deletes it once per listing
// of the disc, and listings may run on several host threads at once, so the detector
// counts its users: GetOrCreateObject makes it on first use and adds a user,
// DeleteAutoDetect takes one away and deletes it with the last. A DeleteAutoDetect
// without a user left does nothing.
struct CUIAUTODETECT::SState {
    std::string sDevicePath;
};

namespace {

const char kDeviceVariable[] = "STORVANE_HOST_CDROM";
const char kDefaultDevice[] = "/dev/cdrom";

std::mutex s_instanceMutex;
CUIAUTODETECT* s_pInstance = nullptr;
unsigned int s_nUsers = 0;

std::string devicePath() {
    const char* fromEnvironment = std::getenv(kDeviceVariable);
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : kDefaultDevice;
}

} // namespace

CUIAUTODETECT::CUIAUTODETECT() : m_pState(new SState{devicePath()}) {}

CUIAUTODETECT::~CUIAUTODETECT() {
    delete m_pState;
}

// The user is counted even when the detector cannot be made: the library calls
// DeleteAutoDetect after a null answer too, and that call must not take away the user of
// another listing.
CUIAUTODETECT* CUIAUTODETECT::GetOrCreateObject() {
    const std::lock_guard<std::mutex> lock(s_instanceMutex);
    ++s_nUsers;
    if (s_pInstance == nullptr) {
        try {
            s_pInstance = new CUIAUTODETECT;
        } catch (...) {
            // Out of memory: the library skips the detection.
        }
    }
    return s_pInstance;
}

void CUIAUTODETECT::DeleteAutoDetect() {
    CUIAUTODETECT* pLast = nullptr;
    {
        const std::lock_guard<std::mutex> lock(s_instanceMutex);
        if (s_nUsers == 0 || --s_nUsers != 0) {
            return;
        }
        pLast = s_pInstance;
        s_pInstance = nullptr;
    }
    delete pLast;
}

int CUIAUTODETECT::CUIDiscDetect() {
    const int fd = open(m_pState->sDevicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return E_DISC_DETECT_STATUS_NO_DRIVE;
    }
    const int driveStatus = ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    int discStatus = -1;
    if (driveStatus == CDS_DISC_OK || driveStatus == CDS_NO_INFO) {
        discStatus = ioctl(fd, CDROM_DISC_STATUS, 0);
    }
    close(fd);
    return discDetectStatus(driveStatus, discStatus);
}
