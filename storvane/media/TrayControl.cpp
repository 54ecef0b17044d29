// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/Platform.h"
#include "storvane/media/CdromPackets.h"

#include <cstdio>
#include <fcntl.h>
#include <new>

namespace {

const char kCdromDevice[] = "/dev/cdrom";

// Sends the commands in order until the drive refuses one. true when all were accepted.
template <size_t N> bool sendAll(int fd, cdrom_generic_command (&commands)[N]) {
    for (cdrom_generic_command& command : commands) {
        if (sendPacket(fd, command) < 0) {
            return false;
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
                accepted = sendAll(fd, starting);
            }
        }
    } catch (const std::bad_alloc&) {
        // A platform that runs out of memory is a drive that refuses: 1.
        accepted = false;
    }
    platform.closeDevice(fd);
    return accepted ? 0 : 1;
}
