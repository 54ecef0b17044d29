// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatformWrapper.h"
#include "storvane/core/CPosixPlatform.h"

#include <atomic>
#include <mutex>
#include <string>

// The platform of the in-process benchmarks: files and directories are the real ones
// (CPosixPlatform), but nothing is mounted or run. Commands succeed without running, the
// partitioning tool "lists" three FAT partitions (the first holding Windows, so the drives
// are C:, D: and E:), the optical drive is a fake whose tray the benchmark opens and
// closes, and /sys/block is a directory the benchmark fills. The listing benchmark thus
// pays for the library's own work and the file system, not for tools.
class CBenchPlatform : public CPlatformWrapper {
public:
    // `sysBlock`: the directory that stands for /sys/block (its entries are links into a
    // device tree beside it, as the kernel's are).
    explicit CBenchPlatform(const std::string& sysBlock);

    const std::string& sysBlock() const { return m_sSysBlock; }
    // The tray as the fake drive reports it (CDS_TRAY_OPEN, CDS_NO_DISC, ...).
    void setDriveStatus(int status) { m_nDriveStatus = status; }
    // When (nowNanoseconds) the drive status query last answered a status other than the
    // one before it, and when the USB scan last opened /sys/block.
    long long driveChangeSeenAt() const { return m_nDriveChangeSeenAt; }
    long long usbScanStartedAt() const { return m_nUsbScanStartedAt; }
    // Commands asked for so far (none of them ran).
    long long commandCount() const { return m_nCommands; }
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
    std::unique_ptr<CLineReader> openTextFile(const std::string& path) override;
    bool writeTextFile(const std::string& path, const std::string& text) override;
    int stat(const std::string& path, struct stat& status) override;
    std::unique_ptr<CDirectoryReader> openDirectory(const std::string& path) override;
    int readLink(const std::string& path, std::string& target) override;
    int openDevice(const std::string& path, int flags) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int closeDevice(int fd) override;

private:
    static constexpr int kDriveFd = 7001;

    // A path below /sys/block, moved below the directory that stands for it; others as
    // they are.
    std::string inSysBlock(const std::string& path) const;

    CPosixPlatform m_posix;
    std::string m_sSysBlock;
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
};
