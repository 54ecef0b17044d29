// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"

#include <atomic>

// The platform of a real Linux system: POSIX calls, tools found through PATH. Thread-safe;
// its only state is one spare directory buffer, which readers hand on through an atomic
// slot. A directory reader it returns must not outlive it.
class CPosixPlatform : public CPlatform {
public:
    CPosixPlatform() = default;
    ~CPosixPlatform() override;
    CPosixPlatform(const CPosixPlatform&) = delete;
    CPosixPlatform& operator=(const CPosixPlatform&) = delete;

    int runCommand(const CCommand& command) override;
    std::unique_ptr<CLineReader> openTextFile(const std::string& path) override;
    bool writeTextFile(const std::string& path, const std::string& text) override;
    int stat(const std::string& path, struct stat& status) override;
    int lstat(const std::string& path, struct stat& status) override;
    std::unique_ptr<CDirectoryReader> openDirectory(const std::string& path) override;
    int openDevice(const std::string& path, int flags) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int closeDevice(int fd) override;
    bool getEnvironment(const std::string& name, std::string& value) override;
    FILE* openStream(const std::string& path, const char* mode, EFollowLinks links) override;
    int lockFile(const std::string& path, int& holder) override;
    void unlockFile(int handle) override;
    long long monotonicMicroseconds() override;
    void sleepUntilMicroseconds(long long target) override;
    std::unique_ptr<CDeviceEvents> openDeviceEvents() override;
    int readLink(const std::string& path, std::string& target) override;
    int probeFileSystem(const std::string& path, std::string& type, std::string& version) override;
    int readPartitionTable(const std::string& path, std::vector<int>& numbers) override;

private:
    // The buffer of the last directory reader closed, for the next one; null when none.
    std::atomic<char*> m_pSpareDirectoryBuffer{nullptr};
};
