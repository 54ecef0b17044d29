// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "bench/BenchSupport.h"
#include "storvane/core/CPlatformWrapper.h"
#include "storvane/core/CPosixPlatform.h"
#include "tests/fakes/CFakeDeviceEvents.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

// The platform of the in-process benchmarks: files and directories are the real ones
// (CPosixPlatform), but nothing is mounted or run. Commands succeed without running; a
// mount and an unmount change the platform's own kernel mount table, which answers
// /proc/self/mountinfo and /etc/mtab (so the library sees its mounts come up, as it would
// on a PC, and no mount of this machine); /proc/filesystems is the appliance's, with ufsd.
// The partitioning tool "lists" three FAT and NTFS partitions of hda (the first holding
// Windows, so the drives are C:, D: and E:), the
// optical drive is a fake whose tray the benchmark opens and closes, and /sys is a
// directory the benchmark fills: every call on a path below /sys (status, link, directory,
// attribute) reads that directory instead, and no device below /dev is probed: hda1 holds
// NTFS, every other one (a USB stick) FAT32 on the whole disk. The listing benchmark thus pays for the
// library's own work and the file system, not for tools.
//
// Thread-safe, as every platform: the monitors call it from their threads.
class CBenchPlatform : public CPlatformWrapper {
public:
    // `sysRoot`: the directory that stands for /sys; its block/ entries are links into a
    // device tree beside them (devices/), as the kernel's are.
    explicit CBenchPlatform(const std::string& sysRoot);

    // The directory that stands for /sys/block.
    std::string sysBlock() const { return m_sSysRoot + "/block"; }
    // Makes the device directory of a USB stick `name` (sdb, ...) below the fake /sys, with
    // the attributes the kernel gives it (size, removable, diskseq), once; `plugUsbDisk`
    // then makes its /sys/block entry appear and announces the disk "add", `pullUsbDisk`
    // makes it go and announces "remove", in the kernel's order (the entry first, then the
    // word of it).
    void prepareUsbDisk(const std::string& name);
    void plugUsbDisk(const std::string& name);
    void pullUsbDisk(const std::string& name);
    // Whether openDeviceEvents opens a source of the platform's announcements (the default)
    // or fails with EPROTONOSUPPORT, as on a kernel without them, so that the monitors poll
    // alone. Sources already open keep hearing.
    void setDeviceEventsHeard(bool heard) { m_bDeviceEventsHeard = heard; }
    // The tray as the fake drive reports it (CDS_TRAY_OPEN, CDS_NO_DISC, ...).
    void setDriveStatus(int status) { m_nDriveStatus = status; }
    // When (nowNanoseconds) the drive status query last answered a status other than the
    // one before it, and when the USB scan last opened /sys/block.
    long long driveChangeSeenAt() const { return m_nDriveChangeSeenAt; }
    long long usbScanStartedAt() const { return m_nUsbScanStartedAt; }
    // Commands asked for so far (none of them ran).
    long long commandCount() const { return m_nCommands; }
    // How many mounts the fake kernel mount table holds now.
    size_t mountCount();
    // Applies a mount or unmount command that ran elsewhere (a stand-in tool) to the mount
    // table: the status the kernel's tool would give.
    int recordMountCommand(const CCommand& command) { return applyToMountTable(command); }
    // From now on the partitioning tool lists only a Linux partition of sda, which
    // discovery leaves out (true), or the three FAT partitions again (false). Meanwhile
    // each run of the tool starts /bin/true, so that a discovery costs what starting a tool
    // costs.
    void setNoPartitions(bool none) { m_bNoPartitions = none; }
    // Runs of the partitioning tool so far.
    long long toolRuns() const { return m_nToolRuns; }
    // The command whose text is `text` takes `ms` milliseconds from now on (0: none does),
    // as a slow tool would; runningSlowCommand tells whether one is taking its time now.
    void setSlowCommand(const std::string& text, int ms);
    bool runningSlowCommand() const { return m_bSlowRunning; }

    int runCommand(const CCommand& command) override;
    std::unique_ptr<CDeviceEvents> openDeviceEvents() override;
    std::unique_ptr<CLineReader> openTextFile(const std::string& path) override;
    bool writeTextFile(const std::string& path, const std::string& text) override;
    int stat(const std::string& path, struct stat& status) override;
    int lstat(const std::string& path, struct stat& status) override;
    std::unique_ptr<CDirectoryReader> openDirectory(const std::string& path) override;
    FILE* openStream(const std::string& path, const char* mode, EFollowLinks links) override;
    int readLink(const std::string& path, std::string& target) override;
    int openDevice(const std::string& path, int flags) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int closeDevice(int fd) override;
    int probeFileSystem(const std::string& path, std::string& type, std::string& version) override;
    int readPartitionTable(const std::string& path, std::vector<int>& numbers) override;

private:
    static constexpr int kDriveFd = 7001;

    struct SMount {
        std::string sDevice;
        std::string sMountPoint;
        std::string sType;
        bool bReadOnly;
    };

    // Tells every open source of announcements that the disk `name` was added or removed.
    void announceDisk(const char* action, const std::string& name);
    // A path below /sys, moved below the directory that stands for it; others as they are.
    std::string inSys(const std::string& path) const;
    // Applies a mount or unmount command to the mount table: the status the tool would give.
    int applyToMountTable(const CCommand& command);
    // The mount table in the kernel's /proc/self/mountinfo form, and in /etc/mtab's.
    std::string mountInfoText();
    std::string mtabText();

    CPosixPlatform m_posix;
    std::string m_sSysRoot;
    std::atomic<int> m_nDriveStatus;
    std::atomic<int> m_nLastAnswered;
    std::atomic<long long> m_nDriveChangeSeenAt{0};
    std::atomic<long long> m_nUsbScanStartedAt{0};
    std::atomic<long long> m_nCommands{0};
    std::atomic<bool> m_bNoPartitions{false};
    std::atomic<long long> m_nToolRuns{0};
    std::mutex m_slowLock;
    std::string m_sSlowCommand;
    int m_nSlowMs = 0;
    std::atomic<bool> m_bSlowRunning{false};
    std::atomic<bool> m_bDeviceEventsHeard{true};
    // The announcements, on the real monotonic clock: a source waits until its deadline.
    CFakeDeviceEventHub m_deviceEvents{[] { return nowMicroseconds(); }, [](long long us) { return us; },
                                       std::numeric_limits<long long>::max()};
    // Guards m_mounts, in mount order (the last of a mount point is on top).
    std::mutex m_mountsLock;
    std::vector<SMount> m_mounts;
};
