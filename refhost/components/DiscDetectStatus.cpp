// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/DiscDetectStatus.h"

#include <linux/cdrom.h>

namespace {

E_DISC_DETECT_STATUS fromDiscStatus(int discStatus) {
    switch (discStatus) {
    case CDS_AUDIO:
        return E_DISC_DETECT_STATUS_AUDIO;
    case CDS_DATA_1:
    case CDS_DATA_2:
    case CDS_XA_2_1:
    case CDS_XA_2_2:
    // A disc with both data and audio tracks is taken as data, so that its files can be
    // browsed; a listing shows either files or tracks, never both.
    case CDS_MIXED:
        return E_DISC_DETECT_STATUS_DATA;
    // The disc status request reads the table of contents and reports these itself when
    // the drive turns out empty or not ready after all.
    case CDS_NO_DISC:
        return E_DISC_DETECT_STATUS_NO_DISC;
    case CDS_TRAY_OPEN:
        return E_DISC_DETECT_STATUS_TRAY_OPEN;
    case CDS_DRIVE_NOT_READY:
        return E_DISC_DETECT_STATUS_NOT_READY;
    default:
        return E_DISC_DETECT_STATUS_UNREADABLE;
    }
}

} // namespace

E_DISC_DETECT_STATUS discDetectStatus(int driveStatus, int discStatus) {
    switch (driveStatus) {
    case CDS_TRAY_OPEN:
        return E_DISC_DETECT_STATUS_TRAY_OPEN;
    case CDS_NO_DISC:
        return E_DISC_DETECT_STATUS_NO_DISC;
    case CDS_DRIVE_NOT_READY:
        return E_DISC_DETECT_STATUS_NOT_READY;
    case CDS_DISC_OK:
    case CDS_NO_INFO:
        return fromDiscStatus(discStatus);
    default:
        // A failed request: the device is no optical drive. Any other value is a drive
        // that answers something unknown; its disc is not read.
        return driveStatus < 0 ? E_DISC_DETECT_STATUS_NO_DRIVE : E_DISC_DETECT_STATUS_UNREADABLE;
    }
}
