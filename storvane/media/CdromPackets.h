// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <linux/cdrom.h>

// The MMC packet commands that move and lock the tray, sent through the CD-ROM driver's
// CDROM_SEND_PACKET ioctl. Each builder starts from an all-zero block: no sense buffer,
// the driver's default time-out, not quiet.

// PREVENT ALLOW MEDIUM REMOVAL: lock (true) or unlock the tray.
cdrom_generic_command preventAllowMediumRemoval(bool prevent);

// START STOP UNIT, immediate, with the load/eject and start bits of `action`:
// 0x01 start, 0x02 eject, 0x03 load (close the tray).
cdrom_generic_command startStopUnit(unsigned char action);

// LOAD/UNLOAD MEDIUM: load slot 0. The command carries `buffer`, a zero-filled
// 32-byte buffer that the caller keeps alive until the command has been sent.
cdrom_generic_command loadMedium(unsigned char (&buffer)[32]);

// Sends one command to the open drive `fd` through the platform. The ioctl's result.
int sendPacket(int fd, cdrom_generic_command& command);
