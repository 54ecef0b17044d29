#include "tests/fakes/CFakeCdromDrive.h"

#include <cerrno>
#include <cstring>

void CFakeCdromDrive::refusePacket(int number) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nRefusedPacket = number;
}

std::vector<CFakeCdromDrive::SPacket> CFakeCdromDrive::packets() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
}

int CFakeCdromDrive::ioctl(unsigned long request, void* argument) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (request == CDROM_SEND_PACKET) {
        const cdrom_generic_command* command = static_cast<const cdrom_generic_command*>(argument);
        SPacket packet;
        std::memcpy(packet.cmd, command->cmd, sizeof packet.cmd);
        packet.dataDirection = command->data_direction;
        packet.bufferLength = command->buflen;
        packet.bufferZeroFilled = true;
        for (unsigned int i = 0; command->buffer != nullptr && i < command->buflen; ++i) {
            packet.bufferZeroFilled = packet.bufferZeroFilled && command->buffer[i] == 0;
        }
        const bool refused = static_cast<int>(m_packets.size()) == m_nRefusedPacket;
        m_packets.push_back(packet);
        if (refused) {
            errno = EIO;
            return -1;
        }
        return 0;
    }
    errno = EINVAL;
    return -1;
}
