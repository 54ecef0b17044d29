#pragma once

#include "storvane/core/CPlatform.h"

// The platform of a real Linux system: POSIX calls, tools found through PATH.
// Stateless and thread-safe.
class CPosixPlatform : public CPlatform {
public:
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
    FILE* openStream(const std::string& path, const char* mode) override;
    int lockFile(const std::string& path, int& holder) override;
    void unlockFile(int handle) override;
    long long monotonicMicroseconds() override;
    void sleepMicroseconds(long long microseconds) override;
    void yieldProcessor() override;
};
