// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <linux/cdrom.h>
#include <map>
#include <mutex>
#include <utility>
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

    // One entry of the table of contents: its start and its control field.
    struct STocEntry {
        int minute;
        int second;
        int control;
    };

    // Refuse (fail with EIO) the packet command with this zero-based number, counted over
    // every packet the drive receives; -1 accepts all.
    void refusePacket(int number);
    // Refuse (EIO) the packet with this number with sense data: the sense key and the
    // additional sense code, written where the command asks for its sense. Any number of
    // packets may be refused so.
    void refusePacketWithSense(int number, unsigned char senseKey, unsigned char asc);
    // Behave like today's kernels, whose CD-ROM driver rejects a packet with the transfer
    // direction CGC_DATA_UNKNOWN (EINVAL) before the drive sees it: such a packet is
    // neither recorded nor counted.
    void rejectUnknownDirection();
    std::vector<SPacket> packets() const;

    // What CDROM_DRIVE_STATUS answers (CDS_*; a negative value fails the query), and how
    // many times it was asked.
    void setStatus(int status);
    int statusQueries() const;
    // CDROM_DRIVE_STATUS fails with `error` in errno, as a drive that went answers through
    // a descriptor still open (ENODEV, ENXIO, ENOMEDIUM), until the next setStatus.
    void failStatus(int error);

    // CDROM_MEDIA_CHANGED (CDSL_CURRENT; any other argument fails with EINVAL), as the
    // kernel keeps it for the ioctl: changeMedium sets the drive's flag, which the next ask
    // answers with 1 and clears; 0 otherwise. failMediaChanged makes every ask fail with
    // `error` (EINVAL, ENOSYS, EIO: a drive that cannot tell), 0 answers again. The count
    // is of every ask, failed ones too.
    void changeMedium();
    void failMediaChanged(int error);
    int mediaChangedQueries() const;

    // CDROM_LOCKDOOR: the arguments it received; fails with `error` when that is not 0.
    void failLockDoor(int error);
    std::vector<long> lockDoorCalls() const;

    // The table of contents: tracks `first` to `last`, then the lead-out, in `entries`
    // (one per track, the lead-out last). A header failure answers no table at all;
    // `failingTrack` fails the entry request for that track number (CDROM_LEADOUT for the
    // lead-out), -1 none.
    void setToc(int first, int last, const std::vector<STocEntry>& entries);
    void failTocHeader();
    void failTocEntry(int failingTrack);
    // Track numbers requested, in order.
    std::vector<int> tocRequests() const;

    // Handles one ioctl: 0 or a result, -1 with errno for a refused or unknown request.
    int ioctl(unsigned long request, void* argument);

private:
    mutable std::mutex m_lock;
    std::vector<SPacket> m_packets;
    int m_nRefusedPacket = -1;
    std::map<int, std::pair<unsigned char, unsigned char>> m_senses;
    bool m_bRejectUnknownDirection = false;
    int m_nStatus = CDS_DISC_OK;
    int m_nStatusError = 0;
    int m_nStatusQueries = 0;
    bool m_bMediumChanged = false;
    int m_nMediaChangedError = 0;
    int m_nMediaChangedQueries = 0;
    int m_nLockDoorError = 0;
    std::vector<long> m_lockDoorCalls;
    bool m_bTocHeaderFails = false;
    int m_nFirstTrack = 1;
    int m_nLastTrack = 0;
    std::vector<STocEntry> m_toc;
    int m_nFailingTrack = -1;
    std::vector<int> m_tocRequests;
};
