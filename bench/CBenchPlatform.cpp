// SPDX-License-Identifier: Apache-2.0
#include "bench/CBenchPlatform.h"

#include "bench/BenchSupport.h"
#include "storvane/core/CStringLineReader.h"

#include <cerrno>
#include <chrono>
#include <linux/cdrom.h>
#include <thread>

namespace {

// Answers chosen requests to the system from fixed texts, counters and a fake drive, and passes
// the others to the wrapped real platform. The overrides recognise what they replace by its path,
// descriptor or command text. Setters may run on another thread than the requests, so the switches
// and counters are atomic, while a mutex keeps the slow command's text and time together. Two
// timestamps record when a changed drive status and a USB scan were asked for, on the same clock
// the benchmarks use.
const char kDumpPath[] = "/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix/diskpart.txt";

// Four lines but three drives: hda3 is an extended partition, a container whose whole range, 2551
// to 4865, belongs to hda5.
const char kDump[] = "\nDisk /dev/hda: 40.0 GB, 40020664320 bytes\n\n"
                     "   Device Boot      Start         End      Blocks   Id  System\n"
                     "/dev/hda1   *           1        1275    10241406    7  HPFS/NTFS\n"
                     "/dev/hda2            1276        2550    10241437+   b  W95 FAT32\n"
                     "/dev/hda3            2551        4865    18595237+   5  Extended\n"
                     "/dev/hda5            2551        4865    18595206    b  W95 FAT32\n";

// A PC of today whose one disk is sda, holding Linux only.
const char kDumpWithoutPartitions[] = "\nDisk /dev/sda: 40.0 GB, 40020664320 bytes\n\n"
                                      "   Device Boot      Start         End      Blocks   Id  System\n"
                                      "/dev/sda1   *           1        4865    39078081   83  Linux\n";

} // namespace

// Both statuses start equal, so a first query with the tray untouched is not taken for a change.
CBenchPlatform::CBenchPlatform(const std::string& sysBlock)
    : CPlatformWrapper(m_posix), m_sSysBlock(sysBlock), m_nDriveStatus(CDS_NO_DISC),
      m_nLastAnswered(CDS_NO_DISC) {}

int CBenchPlatform::runCommand(const CCommand& command) {
    ++m_nCommands;
    if (command.text().compare(0, 6, "fdisk ") == 0) {
        ++m_nToolRuns;
        if (m_bNoPartitions) {
            runQuietly({"/bin/true"});
        }
    }
    int ms = 0;
    {
        // Copies the time and frees the lock before sleeping, so setSlowCommand never waits for a
        // slow command; one already asleep keeps its old time.
        const std::lock_guard<std::mutex> lock(m_slowLock);
        if (m_nSlowMs > 0 && command.text() == m_sSlowCommand) {
            ms = m_nSlowMs;
        }
    }
    if (ms > 0) {
        m_bSlowRunning = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        m_bSlowRunning = false;
    }
    return 0;
}

void CBenchPlatform::setSlowCommand(const std::string& text, int ms) {
    const std::lock_guard<std::mutex> lock(m_slowLock);
    m_sSlowCommand = text;
    m_nSlowMs = ms;
}

std::unique_ptr<CLineReader> CBenchPlatform::openTextFile(const std::string& path) {
    if (path == kDumpPath) {
        return std::make_unique<CStringLineReader>(m_bNoPartitions ? kDumpWithoutPartitions : kDump);
    }
    return CPlatformWrapper::openTextFile(path);
}

bool CBenchPlatform::writeTextFile(const std::string& path, const std::string& text) {
    if (path.compare(0, 6, "/proc/") == 0) {
        // Reports success without writing, so no kernel setting of the machine is changed.
        return true;
    }
    return CPlatformWrapper::writeTextFile(path, text);
}

int CBenchPlatform::stat(const std::string& path, struct stat& status) {
    if (path == "/mnt/hda1/WINDOWS") {
        status = {};
        status.st_mode = S_IFDIR | 0755;
        return 0;
    }
    return CPlatformWrapper::stat(inSysBlock(path), status);
}

int CBenchPlatform::readLink(const std::string& path, std::string& target) {
    return CPlatformWrapper::readLink(inSysBlock(path), target);
}

// /sys/block/sda/size becomes m_sSysBlock + "/sda/size". The prefix ends in a slash, so /sys/block
// itself stays as it is; openDirectory handles that one.
std::string CBenchPlatform::inSysBlock(const std::string& path) const {
    const std::string prefix = "/sys/block/";
    return path.compare(0, prefix.size(), prefix) == 0 ? m_sSysBlock + "/" + path.substr(prefix.size())
                                                       : path;
}

std::unique_ptr<CDirectoryReader> CBenchPlatform::openDirectory(const std::string& path) {
    if (path == "/sys/block") {
        m_nUsbScanStartedAt = nowNanoseconds();
        return CPlatformWrapper::openDirectory(m_sSysBlock);
    }
    return CPlatformWrapper::openDirectory(path);
}

int CBenchPlatform::openDevice(const std::string& path, int flags) {
    if (path == "/dev/cdrom") {
        // Not a descriptor the system gave out: ioctl and closeDevice must recognise it before
        // passing anything on.
        return kDriveFd;
    }
    return CPlatformWrapper::openDevice(path, flags);
}

int CBenchPlatform::ioctl(int fd, unsigned long request, void* argument) {
    if (fd != kDriveFd) {
        return CPlatformWrapper::ioctl(fd, request, argument);
    }
    if (request == CDROM_DRIVE_STATUS) {
        const int status = m_nDriveStatus;
        // The exchange stores and compares in one step, so of several callers just one stamps a
        // given change. Going from CDS_NO_DISC to CDS_TRAY_OPEN, the first query stamps the time
        // and later ones find the status unchanged.
        if (m_nLastAnswered.exchange(status) != status) {
            m_nDriveChangeSeenAt = nowNanoseconds();
        }
        return status;
    }
    if (request == CDROM_LOCKDOOR) {
        return 0;
    }
    errno = EINVAL;
    return -1;
}

int CBenchPlatform::closeDevice(int fd) {
    return fd == kDriveFd ? 0 : CPlatformWrapper::closeDevice(fd);
}
