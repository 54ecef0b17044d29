// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/CFakeCdromDrive.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

// Plays an optical drive by answering CD-ROM ioctls from scripted state. The setters choose the
// answers, ioctl gives them and records what it was asked, and the const readers return copies of
// those records. Every method holds m_lock for its whole body, so a test thread and the library's
// threads each see complete changes. The mutex is not recursive, so no method here may call
// another.
void CFakeCdromDrive::refusePacket(int number) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nRefusedPacket = number;
}

// Keeps one sense pair per packet number, so a second call for the same number replaces the first.
// ioctl looks here before it compares m_nRefusedPacket, so the sense data wins when both name one
// packet.
void CFakeCdromDrive::refusePacketWithSense(int number, unsigned char senseKey, unsigned char asc) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_senses[number] = {senseKey, asc};
}

void CFakeCdromDrive::rejectUnknownDirection() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRejectUnknownDirection = true;
}

std::vector<CFakeCdromDrive::SPacket> CFakeCdromDrive::packets() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
}

// The pending error has to be cleared too, because ioctl tests it first and would otherwise never
// reach the new status.
void CFakeCdromDrive::setStatus(int status) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nStatus = status;
    m_nStatusError = 0;
}

// m_nStatus keeps its value, so failStatus(0) brings the earlier answer back.
void CFakeCdromDrive::failStatus(int error) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nStatusError = error;
}

int CFakeCdromDrive::statusQueries() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nStatusQueries;
}

// This is a flag and not a count: two changes before the next ask are reported as one.
void CFakeCdromDrive::changeMedium() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bMediumChanged = true;
}

void CFakeCdromDrive::failMediaChanged(int error) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nMediaChangedError = error;
}

int CFakeCdromDrive::mediaChangedQueries() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nMediaChangedQueries;
}

void CFakeCdromDrive::failLockDoor(int error) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nLockDoorError = error;
}

std::vector<long> CFakeCdromDrive::lockDoorCalls() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lockDoorCalls;
}

// The number of entries is not compared with the track range here; a request beyond the end of the
// list fails with EIO in ioctl.
void CFakeCdromDrive::setToc(int first, int last, const std::vector<STocEntry>& entries) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nFirstTrack = first;
    m_nLastTrack = last;
    m_toc = entries;
}

void CFakeCdromDrive::failTocHeader() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bTocHeaderFails = true;
}

void CFakeCdromDrive::failTocEntry(int failingTrack) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_nFailingTrack = failingTrack;
}

std::vector<int> CFakeCdromDrive::tocRequests() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_tocRequests;
}

int CFakeCdromDrive::ioctl(unsigned long request, void* argument) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (request == CDROM_DRIVE_STATUS) {
        // Counted before any failure is decided, so failed queries are included.
        ++m_nStatusQueries;
        if (m_nStatusError != 0) {
            errno = m_nStatusError;
            return -1;
        }
        if (m_nStatus < 0) {
            errno = EIO;
            return -1;
        }
        return m_nStatus;
    }
    if (request == CDROM_MEDIA_CHANGED) {
        ++m_nMediaChangedQueries;
        // The argument is a number carried in the pointer itself and is never dereferenced. A
        // scripted error takes precedence over the EINVAL for a wrong slot.
        if (m_nMediaChangedError != 0 || reinterpret_cast<intptr_t>(argument) != CDSL_CURRENT) {
            errno = m_nMediaChangedError != 0 ? m_nMediaChangedError : EINVAL;
            return -1;
        }
        // Reading and clearing happen under the same lock, so one change is reported to exactly
        // one caller.
        const bool changed = m_bMediumChanged;
        m_bMediumChanged = false;
        return changed ? 1 : 0;
    }
    if (request == CDROM_LOCKDOOR) {
        // The lock flag also travels by value in the pointer. It is recorded before the scripted
        // failure applies, so refused calls are listed too.
        m_lockDoorCalls.push_back(static_cast<long>(reinterpret_cast<intptr_t>(argument)));
        errno = m_nLockDoorError;
        return m_nLockDoorError == 0 ? 0 : -1;
    }
    if (request == CDROMREADTOCHDR) {
        if (m_bTocHeaderFails) {
            errno = EIO;
            return -1;
        }
        cdrom_tochdr* header = static_cast<cdrom_tochdr*>(argument);
        header->cdth_trk0 = static_cast<__u8>(m_nFirstTrack);
        header->cdth_trk1 = static_cast<__u8>(m_nLastTrack);
        return 0;
    }
    if (request == CDROMREADTOCENTRY) {
        cdrom_tocentry* entry = static_cast<cdrom_tocentry*>(argument);
        const int track = entry->cdte_track;
        m_tocRequests.push_back(track);
        // With tracks 1 to 3, track 2 gives index 1 and the lead-out gives 3, the entry after the
        // last track. A track below the first gives a negative difference, which becomes a huge
        // size_t and fails the bounds check below.
        const size_t index = track == CDROM_LEADOUT ? static_cast<size_t>(m_nLastTrack - m_nFirstTrack + 1)
                                                    : static_cast<size_t>(track - m_nFirstTrack);
        if (track == m_nFailingTrack || entry->cdte_format != CDROM_MSF || index >= m_toc.size()) {
            errno = EIO;
            return -1;
        }
        entry->cdte_addr.msf.minute = static_cast<__u8>(m_toc[index].minute);
        entry->cdte_addr.msf.second = static_cast<__u8>(m_toc[index].second);
        entry->cdte_addr.msf.frame = 42;
        // The control field is four bits wide, so a scripted 0x14 is answered as 0x04.
        entry->cdte_ctrl = static_cast<__u8>(m_toc[index].control) & 0x0F;
        return 0;
    }
    if (request == CDROM_SEND_PACKET) {
        const cdrom_generic_command* command = static_cast<const cdrom_generic_command*>(argument);
        if (m_bRejectUnknownDirection && command->data_direction == CGC_DATA_UNKNOWN) {
            errno = EINVAL;
            return -1;
        }
        SPacket packet;
        std::memcpy(packet.cmd, command->cmd, sizeof packet.cmd);
        packet.dataDirection = command->data_direction;
        packet.bufferLength = command->buflen;
        packet.bufferZeroFilled = true;
        // Reads buflen bytes, so a non-null buffer must be at least that long. It is examined now
        // because only the result is kept, not the caller's pointer.
        for (unsigned int i = 0; command->buffer != nullptr && i < command->buflen; ++i) {
            packet.bufferZeroFilled = packet.bufferZeroFilled && command->buffer[i] == 0;
        }
        // Taken before the push, so the first packet is number 0. Refused packets are already
        // recorded at this point and use up a number as well.
        const int number = static_cast<int>(m_packets.size());
        m_packets.push_back(packet);
        const auto sense = m_senses.find(number);
        if (sense != m_senses.end()) {
            // A command may come without a place for sense data; it still fails with EIO. Clearing
            // the structure first keeps old contents from mixing with the scripted fields.
            if (command->sense != nullptr) {
                std::memset(command->sense, 0, sizeof *command->sense);
                command->sense->error_code = 0x70;
                command->sense->sense_key = sense->second.first & 0x0F;
                command->sense->asc = sense->second.second;
            }
            errno = EIO;
            return -1;
        }
        // Numbers start at 0, so the initial -1 never matches.
        if (number == m_nRefusedPacket) {
            errno = EIO;
            return -1;
        }
        return 0;
    }
    errno = EINVAL;
    return -1;
}
