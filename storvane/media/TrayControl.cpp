// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/media/CdromPackets.h"
#include "storvane/media/sleepMs.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>

namespace {

const char kCdromDevice[] = "/dev/cdrom";

// How often in all, and how far apart, a starting command is sent while the drive reports
// the disc it has just loaded: at most about two seconds more for a tray that closed empty.
const int kStartTries = 10;
const int kStartRetryMilliseconds = 200;

// Sends the commands in order until the drive refuses one. true when all were accepted.
template <size_t N> bool sendAll(int fd, cdrom_generic_command (&commands)[N]) {
    for (cdrom_generic_command& command : commands) {
        if (sendPacket(fd, command) < 0) {
            return false;
        }
    }
    return true;
}

// Whether a drive refused a command only because its tray has just closed on a disc: it
// reports the change (UNIT ATTENTION), is becoming ready (NOT READY, 04h), or has not yet
// seen the disc it loaded (NOT READY, 3Ah), as drives answer in the moments after a load.
bool reportsTheLoad(const request_sense& sense) {
    return sense.sense_key == 0x06 || (sense.sense_key == 0x02 && (sense.asc == 0x04 || sense.asc == 0x3A));
}

// Sends the commands that start the disc after the tray has closed, in order, until the
// drive refuses one; a command refused while the drive reports the load is sent again, up
// to kStartTries times. true when all were accepted.
template <size_t N> bool sendStarting(int fd, cdrom_generic_command (&commands)[N]) {
    for (cdrom_generic_command& command : commands) {
        for (int tries = 1;; ++tries) {
            request_sense sense;
            std::memset(&sense, 0, sizeof sense);
            command.sense = &sense;
            const int sent = sendPacket(fd, command);
            command.sense = nullptr;
            if (sent >= 0) {
                break;
            }
            if (tries == kStartTries || !reportsTheLoad(sense)) {
                return false;
            }
            sleepMs(kStartRetryMilliseconds);
        }
    }
    return true;
}

} // namespace

// A platform that runs out of memory is a drive that does not answer: nothing is reported.
void CStorvane::lockCDRom(int lockbit) {
    std::printf("CStorvane::lockCDRom() lockbit:%d\n", lockbit);
    CPlatform& platform = getPlatform();
    int fd = -1;
    try {
        fd = platform.openDevice(kCdromDevice, O_RDONLY | O_NONBLOCK);
        cdrom_generic_command command = preventAllowMediumRemoval(lockbit != 0);
        sendPacket(fd, command);
    } catch (const std::bad_alloc&) {
        std::printf("CStorvane::lockCDRom() out of memory\n");
    }
    if (fd >= 0) {
        platform.closeDevice(fd);
    }
}

int CStorvane::ejectDiscTray(bool open) {
    std::printf("CStorvane::ejectDiscTray()\n");
    CPlatform& platform = getPlatform();
    int fd = -1;
    try {
        fd = platform.openDevice(kCdromDevice, O_RDONLY | O_NONBLOCK);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (fd < 0) {
        return 1;
    }
    bool accepted = false;
    try {
        if (open) {
            cdrom_generic_command commands[] = {preventAllowMediumRemoval(false), startStopUnit(0x02)};
            accepted = sendAll(fd, commands);
        } else {
            cdrom_generic_command closing[] = {preventAllowMediumRemoval(false), preventAllowMediumRemoval(false),
                                               startStopUnit(0x03)};
            accepted = sendAll(fd, closing);
            if (accepted) {
                // LOAD/UNLOAD MEDIUM picks slot 0 of a changer. A drive without one refuses it
                // (ILLEGAL REQUEST), and today's kernels reject this block before any drive sees
                // it (EINVAL); the tray has closed all the same, so the disc is still started.
                unsigned char loadBuffer[32];
                cdrom_generic_command load = loadMedium(loadBuffer);
                sendPacket(fd, load);
                cdrom_generic_command starting[] = {preventAllowMediumRemoval(false), startStopUnit(0x01)};
                accepted = sendStarting(fd, starting);
            }
        }
    } catch (const std::bad_alloc&) {
        // A platform that runs out of memory is a drive that refuses: 1.
        accepted = false;
    }
    platform.closeDevice(fd);
    return accepted ? 0 : 1;
}
