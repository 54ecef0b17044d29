// SPDX-License-Identifier: Apache-2.0
#include "bench/CBenchPlatform.h"

#include "bench/BenchSupport.h"
#include "storvane/core/CStringLineReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <linux/cdrom.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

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

// Where a USB stick's /sys/block entry leads, relative to /sys/block.
std::string usbDevicePath(const std::string& name) {
    return "../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/" + name;
}

void writeAttribute(const std::string& path, const char* value) {
    std::ofstream file(path);
    file << value << "\n";
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A text as the kernel writes it in its mount tables: space, tab, newline and backslash as
// octal escapes.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

bool hasOption(const std::string& options, const char* option) {
    size_t start = 0;
    while (start <= options.size()) {
        size_t end = options.find(',', start);
        if (end == std::string::npos) {
            end = options.size();
        }
        if (options.compare(start, end - start, option) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

CBenchPlatform::CBenchPlatform(const std::string& sysRoot)
    : CPlatformWrapper(m_posix), m_sSysRoot(sysRoot), m_nDriveStatus(CDS_NO_DISC),
      m_nLastAnswered(CDS_NO_DISC) {}

void CBenchPlatform::prepareUsbDisk(const std::string& name) {
    const std::string device = sysBlock() + "/" + usbDevicePath(name);
    makeDirectories(device);
    // A stick of 16 GB, removable as sticks are; diskseq numbers the medium.
    writeAttribute(device + "/size", "31116288");
    writeAttribute(device + "/removable", "1");
    writeAttribute(device + "/diskseq", "9");
    writeAttribute(device + "/ro", "0");
}

void CBenchPlatform::plugUsbDisk(const std::string& name) {
    makeLink(usbDevicePath(name), sysBlock() + "/" + name);
    announceDisk("add", name);
}

void CBenchPlatform::pullUsbDisk(const std::string& name) {
    unlink((sysBlock() + "/" + name).c_str());
    announceDisk("remove", name);
}

void CBenchPlatform::announceDisk(const char* action, const std::string& name) {
    SDEVICE_EVENT event;
    event.sAction = action;
    event.sDevName = name;
    event.bDisk = true;
    m_deviceEvents.deliver(event);
}

std::unique_ptr<CDeviceEvents> CBenchPlatform::openDeviceEvents() {
    if (!m_bDeviceEventsHeard) {
        errno = EPROTONOSUPPORT;
        return nullptr;
    }
    return m_deviceEvents.open();
}

size_t CBenchPlatform::mountCount() {
    const std::lock_guard<std::mutex> lock(m_mountsLock);
    return m_mounts.size();
}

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
    return applyToMountTable(command);
}

int CBenchPlatform::applyToMountTable(const CCommand& command) {
    const std::vector<CCommand::SWord> words = command.arguments();
    if (words.empty() || (words[0].sText != "mount" && words[0].sText != "umount")) {
        return 0;
    }
    // The words that are neither options nor their values: device and mount point.
    std::vector<std::string> operands;
    std::string type = "auto";
    std::string options;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i].sText;
        if ((word == "-t" || word == "-o") && i + 1 < words.size()) {
            (word == "-t" ? type : options) +=
                (word == "-o" && !options.empty() ? "," : "") + words[++i].sText;
        } else if (word.compare(0, 1, "-") != 0) {
            operands.push_back(word);
        }
    }
    const std::lock_guard<std::mutex> lock(m_mountsLock);
    if (words[0].sText == "umount") {
        // umount DEVICE or umount MOUNTPOINT: the last mount of it goes (-l detaches it alike).
        for (auto mount = m_mounts.rbegin(); !operands.empty() && mount != m_mounts.rend(); ++mount) {
            if (mount->sMountPoint == operands.back() || mount->sDevice == operands.back()) {
                m_mounts.erase(std::next(mount).base());
                return 0;
            }
        }
        return 32 << 8; // umount: not mounted
    }
    if (hasOption(options, "remount")) {
        for (auto mount = m_mounts.rbegin(); !operands.empty() && mount != m_mounts.rend(); ++mount) {
            if (mount->sMountPoint == operands.back()) {
                return 0;
            }
        }
        return 32 << 8;
    }
    if (operands.size() != 2) {
        return 1 << 8; // usage
    }
    m_mounts.push_back(SMount{operands[0], operands[1], type, hasOption(options, "ro")});
    return 0;
}

std::string CBenchPlatform::mountInfoText() {
    const std::lock_guard<std::mutex> lock(m_mountsLock);
    std::string text = "21 1 0:20 / / rw,relatime shared:1 - tmpfs rootfs rw\n";
    int id = 100;
    for (const SMount& mount : m_mounts) {
        const char* mode = mount.bReadOnly ? "ro" : "rw";
        ++id;
        text += std::to_string(id) + " 21 8:" + std::to_string(id) + " / " + escaped(mount.sMountPoint) +
                " " + mode + ",nosuid,nodev,relatime - " + escaped(mount.sType) + " " +
                escaped(mount.sDevice) + " " + mode + "\n";
    }
    return text;
}

std::string CBenchPlatform::mtabText() {
    const std::lock_guard<std::mutex> lock(m_mountsLock);
    std::string text;
    for (const SMount& mount : m_mounts) {
        text += escaped(mount.sDevice) + " " + escaped(mount.sMountPoint) + " " + escaped(mount.sType) + " " +
                (mount.bReadOnly ? "ro" : "rw") + " 0 0\n";
    }
    return text;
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
    if (path == "/proc/self/mountinfo") {
        return std::make_unique<CStringLineReader>(mountInfoText());
    }
    if (path == "/proc/filesystems") {
        // The appliance's kernel, whose ufsd mounts NTFS and FAT alike.
        return std::make_unique<CStringLineReader>("nodev\tsysfs\nnodev\tproc\n\tvfat\n\tufsd\n");
    }
    if (path == "/etc/mtab") {
        return std::make_unique<CStringLineReader>(mtabText());
    }
    return CPlatformWrapper::openTextFile(inSys(path));
}

bool CBenchPlatform::writeTextFile(const std::string& path, const std::string& text) {
    if (path.compare(0, 6, "/proc/") == 0) {
        return true;
    }
    return CPlatformWrapper::writeTextFile(inSys(path), text);
}

int CBenchPlatform::stat(const std::string& path, struct stat& status) {
    if (path == "/mnt/hda1/WINDOWS") {
        status = {};
        status.st_mode = S_IFDIR | 0755;
        return 0;
    }
    return CPlatformWrapper::stat(inSys(path), status);
}

int CBenchPlatform::lstat(const std::string& path, struct stat& status) {
    return CPlatformWrapper::lstat(inSys(path), status);
}

int CBenchPlatform::readLink(const std::string& path, std::string& target) {
    return CPlatformWrapper::readLink(inSys(path), target);
}

FILE* CBenchPlatform::openStream(const std::string& path, const char* mode, EFollowLinks links) {
    return CPlatformWrapper::openStream(inSys(path), mode, links);
}

std::string CBenchPlatform::inSys(const std::string& path) const {
    if (path == "/sys" || path.compare(0, 5, "/sys/") == 0) {
        return m_sSysRoot + path.substr(4);
    }
    return path;
}

std::unique_ptr<CDirectoryReader> CBenchPlatform::openDirectory(const std::string& path) {
    if (path == "/sys/block") {
        m_nUsbScanStartedAt = nowNanoseconds();
    }
    return CPlatformWrapper::openDirectory(inSys(path));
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

int CBenchPlatform::probeFileSystem(const std::string& path, std::string& type, std::string& version) {
    // No device of this machine is read: hda1 holds NTFS (Windows), every other one FAT32.
    if (path == "/dev/hda1") {
        type = "ntfs";
        version.clear();
        return 0;
    }
    if (path.compare(0, 5, "/dev/") == 0) {
        type = "vfat";
        version = "FAT32";
        return 0;
    }
    return CPlatformWrapper::probeFileSystem(path, type, version);
}

int CBenchPlatform::readPartitionTable(const std::string& path, std::vector<int>& numbers) {
    numbers.clear();
    if (path.compare(0, 5, "/dev/") == 0) {
        return 1; // no partition table: the file system is on the whole disk
    }
    return CPlatformWrapper::readPartitionTable(path, numbers);
}
