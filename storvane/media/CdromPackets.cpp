// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/CdromPackets.h"

#include "storvane/core/Platform.h"

#include <cstring>

namespace {

// Zeroes the whole block so that fields the builders never set reach the driver as zero, then sets
// the direction explicitly, since zero there means CGC_DATA_UNKNOWN, not CGC_DATA_NONE.
cdrom_generic_command blankCommand(unsigned char opcode) {
    cdrom_generic_command command;
    std::memset(&command, 0, sizeof command);
    command.cmd[0] = opcode;
    command.data_direction = CGC_DATA_NONE;
    return command;
}

} // namespace

cdrom_generic_command preventAllowMediumRemoval(bool prevent) {
    cdrom_generic_command command = blankCommand(GPCMD_PREVENT_ALLOW_MEDIUM_REMOVAL);
    command.cmd[4] = prevent ? 1 : 0;
    return command;
}

cdrom_generic_command startStopUnit(unsigned char action) {
    cdrom_generic_command command = blankCommand(GPCMD_START_STOP_UNIT);
    // With the immediate bit set, the drive answers before the tray has finished moving.
    command.cmd[1] = 0x01;
    command.cmd[4] = action;
    return command;
}

cdrom_generic_command loadMedium(unsigned char (&buffer)[32]) {
    std::memset(buffer, 0, sizeof buffer);
    cdrom_generic_command command = blankCommand(GPCMD_LOAD_UNLOAD);
    command.cmd[4] = 0x03;
    command.cmd[8] = 0;
    // Only the pointer is stored; buflen becomes 32 because sizeof measures the whole array behind
    // the reference.
    command.buffer = buffer;
    command.buflen = sizeof buffer;
    command.data_direction = CGC_DATA_UNKNOWN;
    return command;
}

int sendPacket(int fd, cdrom_generic_command& command) {
    return getPlatform().ioctl(fd, CDROM_SEND_PACKET, &command);
}
