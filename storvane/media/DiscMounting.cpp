// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStorvane.h"

#include "storvane/core/CCapturedOutput.h"
#include "storvane/core/Platform.h"
#include "storvane/partitions/MountReadBack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <new>
#include <string>

namespace {

const char kCdromDevice[] = "/dev/cdrom";
const char kCdromMountPoint[] = "/mnt/cdrom";
// Where the disc mount keeps what mount prints until it knows whether to show it.
const char kMountOutput[] = "/run/storvane-disc-mount.txt";

// The table holds 100 entries: tracks 1 to 99 and the lead-out.
const int kTableEntries = 100;

// A data track that starts this many seconds after the previous entry leaves them out of
// the last audio track: the gap between the sessions of a mixed-mode disc.
const int kSessionGapSeconds = 152;

} // namespace

bool CStorvane::hasDiscRecord() const {
    return hasMountRecord(kCdromMountPoint);
}

int CStorvane::mountCDRom() {
    return mountDisc(true);
}

// Running out of memory gives 1, with the disc neither referenced nor left mounted.
int CStorvane::mountDisc(bool discover) try {
    const CommandLock command(m_commandMutex);
    CPlatform& platform = getPlatform();
    platform.writeTextFile("/proc/sys/dev/cdrom/lock", "0");
    if (m_nCDRomRefCount > 0) {
        ++m_nCDRomRefCount;
        return 0;
    }
    if (m_pMountList == nullptr) {
        readMountTable();
    }
    if (hasDiscRecord()) {
        ++m_nCDRomRefCount;
        return 0;
    }
    if (!m_drivesClaim.held()) {
        return CDrivesClaim::kRefusedStatus;
    }
    const char* removable = m_fileSystemDrivers.removableMediaOption();
    // Every UDF disc fails the ISO 9660 attempt: what mount says of the attempts is kept
    // aside and shown only when the disc is neither, the ISO 9660 mount's reason first.
    CCapturedOutput said(platform, kMountOutput);
    CCommand mount("mount -t iso9660 ");
    mount.add(getMountCharsetOption()).add(removable).add("-o ro /dev/cdrom /mnt/cdrom ");
    const int status =
        runMount(platform, said.into(mount), "CStorvane::mountCDRom()", kCdromDevice, kCdromMountPoint, false)
            .nStatus;
    const char* fileSystem = "iso9660";
    if (status != 0) {
        const std::string isoSaid = said.take();
        // A disc without ISO 9660 is UDF: Blu-ray, many DVDs, and the discs Windows burns
        // "like a USB flash drive". One that is neither keeps the ISO 9660 mount's status.
        CCommand udf("mount -t udf ");
        udf.add(getMountCharsetOption()).add(removable).add("-o ro /dev/cdrom /mnt/cdrom ");
        if (runMount(platform, said.into(udf), "CStorvane::mountCDRom()", kCdromDevice, kCdromMountPoint,
                     false)
                .nStatus != 0) {
            const std::string udfSaid = said.take();
            std::fputs(isoSaid.c_str(), stderr);
            if (udfSaid != isoSaid) {
                std::fputs(udfSaid.c_str(), stderr);
            }
            return status;
        }
        fileSystem = "udf";
    }
    try {
        if (discover) {
            discoverIfUnmapped();
        }
        publishRemovableMount(kCdromDevice, kCdromMountPoint, fileSystem, "ro");
    } catch (const std::bad_alloc&) {
        platform.runCommand(CCommand("umount /dev/cdrom"));
        throw;
    }
    ++m_nCDRomRefCount;
    return 0;
} catch (const std::bad_alloc&) {
    return 1;
}

// Running out of memory gives 1; the records then stay until the next release.
int CStorvane::unmountCDRom() try {
    const CommandLock command(m_commandMutex);
    if (m_nCDRomRefCount > 0) {
        --m_nCDRomRefCount;
        if (m_nCDRomRefCount > 0) {
            return 0;
        }
    }
    // Without the drives, the disc in use is the holder's: it stays mounted and locked.
    if (!m_drivesClaim.held()) {
        return 0;
    }
    CPlatform& platform = getPlatform();
    int result = 0;
    if (hasDiscRecord()) {
        result = platform.runCommand(CCommand("umount /dev/cdrom"));
    }
    if (result != 0) {
        const StateLock lock(m_stateMutex);
        if (!m_bTrayOpen) {
            return result;
        }
    }
    withdrawRemovableMount(kCdromMountPoint);
    const int fd = platform.openDevice(kCdromDevice, O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
        int unlocked = -1;
        try {
            unlocked = platform.ioctl(fd, CDROM_LOCKDOOR, reinterpret_cast<void*>(0));
        } catch (const std::bad_alloc&) {
            unlocked = -1;
        }
        if (unlocked != 0) {
            std::fprintf(stderr, "error unlock cdrom %s\n", std::strerror(errno));
            result = 1;
        }
        platform.closeDevice(fd);
    }
    return result;
} catch (const std::bad_alloc&) {
    return 1;
}

void CStorvane::releaseDiscOfGoneDrive() {
    const CommandLock command(m_commandMutex);
    m_nCDRomRefCount = 0;
    // A release that the drive's last answers left unfinished (the tray seen open as the drive
    // went, whose unmount failed, the records withdrawn all the same) leaves the disc mounted
    // without a record: what the kernel shows is detached too.
    const bool recorded = hasDiscRecord();
    CPlatform& platform = getPlatform();
    if (m_drivesClaim.held() && (recorded || kernelShowsMount(platform, kCdromMountPoint))) {
        platform.runCommand(CCommand("umount -l ").add(kCdromMountPoint).add(" &> /dev/null"));
    }
    if (recorded) {
        withdrawRemovableMount(kCdromMountPoint);
    }
}

int CStorvane::readAudioTracks(SAUDIO_DISC_INFO* info) {
    CPlatform& platform = getPlatform();
    const int fd = platform.openDevice(kCdromDevice, O_RDONLY | O_NONBLOCK);
    cdrom_tochdr header;
    std::memset(&header, 0, sizeof header);
    if (platform.ioctl(fd, CDROMREADTOCHDR, &header) != 0) {
        if (fd >= 0) {
            platform.closeDevice(fd);
        }
        return 9;
    }
    const int first = header.cdth_trk0;
    const int last = header.cdth_trk1;
    int result = 0;
    int entriesRead = 0;
    info->nTrackCount = 0;
    for (int i = first, k = 0; i <= last + 1 && k < kTableEntries; ++i, ++k) {
        cdrom_tocentry entry;
        std::memset(&entry, 0, sizeof entry);
        entry.cdte_track = static_cast<__u8>(i > last ? CDROM_LEADOUT : i);
        entry.cdte_format = CDROM_MSF;
        if (platform.ioctl(fd, CDROMREADTOCENTRY, &entry) != 0) {
            result = 10;
            break;
        }
        entriesRead = k + 1;
        int& seconds = info->nTrackSeconds[k];
        seconds = entry.cdte_addr.msf.minute * 60 + entry.cdte_addr.msf.second;
        if (entry.cdte_ctrl == CDROM_DATA_TRACK) {
            const int previousStart = k == 0 ? 0 : info->nTrackSeconds[k - 1];
            if (seconds - previousStart > kSessionGapSeconds) {
                seconds -= kSessionGapSeconds;
            }
        } else if (i <= last) {
            ++info->nTrackCount;
        }
    }
    platform.closeDevice(fd);
    // A track is measured to the start of the entry after it: after a failed entry, only
    // the tracks whose end was read keep their place in the table.
    if (info->nTrackCount > entriesRead - 1) {
        info->nTrackCount = entriesRead > 0 ? entriesRead - 1 : 0;
    }
    info->nTotalSeconds = 0;
    for (int j = 0; j < info->nTrackCount; ++j) {
        info->nTrackSeconds[j] = info->nTrackSeconds[j + 1] - info->nTrackSeconds[j];
        info->nTotalSeconds += info->nTrackSeconds[j];
    }
    return result;
}
