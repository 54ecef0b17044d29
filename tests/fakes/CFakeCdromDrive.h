#pragma once

#include <linux/cdrom.h>
#include <mutex>
#include <vector>

// An optical drive for tests: answers the CD-ROM ioctls the library uses and records the
// packet commands it receives. Thread-safe: a test thread may script it while the
// library's threads use it.
class CFakeCdromDrive {
public:
    struct SPacket {
        unsigned char cmd[CDROM_PACKET_SIZE];
        unsigned char dataDirection;
        unsigned int bufferLength;
        bool bufferZeroFilled; // true when there is no buffer, or it held only zeros
    };

    // Refuse (fail with EIO) the packet command with this zero-based number, counted over
    // every packet the drive receives; -1 accepts all.
    void refusePacket(int number);

    std::vector<SPacket> packets() const;

    // Handles one ioctl: 0 or a result, -1 with errno for a refused or unknown request.
    int ioctl(unsigned long request, void* argument);

private:
    mutable std::mutex m_lock;
    std::vector<SPacket> m_packets;
    int m_nRefusedPacket = -1;
};
