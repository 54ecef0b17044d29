// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the reference host's disc detection answers (CUIAUTODETECT::CUIDiscDetect). The
// library lists the tracks of an audio disc, mounts and walks a data disc, and reads
// nothing for the other answers.
enum E_DISC_DETECT_STATUS {
    E_DISC_DETECT_STATUS_AUDIO = 2,       // audio tracks only
    E_DISC_DETECT_STATUS_DATA = 4,        // a data track; also a disc that mixes data and audio
    E_DISC_DETECT_STATUS_TRAY_OPEN = 16,  // the tray is open
    E_DISC_DETECT_STATUS_NO_DISC = 17,    // the tray is closed and empty
    E_DISC_DETECT_STATUS_NOT_READY = 18,  // the drive is still spinning up or reading the disc
    E_DISC_DETECT_STATUS_UNREADABLE = 19, // a disc whose tracks the drive cannot tell
    E_DISC_DETECT_STATUS_NO_DRIVE = 20    // no drive: the device cannot be opened or is not a drive
};

// The answer for what the drive reported: `driveStatus` is the result of CDROM_DRIVE_STATUS
// and `discStatus` that of CDROM_DISC_STATUS, -1 where the request failed. The disc status
// is looked at only when the drive reports a disc (CDS_DISC_OK) or cannot tell (CDS_NO_INFO).
E_DISC_DETECT_STATUS discDetectStatus(int driveStatus, int discStatus);
