// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"

// A platform that hands every call to another one. Derive from it to change a few calls
// (to inject a fault, to count) and keep the rest. Does not own the target, which must
// outlive the wrapper.
class CPlatformWrapper : public CPlatform {
public:
    explicit CPlatformWrapper(CPlatform& target) : m_target(target) {}
    // A wrapper given another wrapper wraps it too, never copies the other's target: a
    // copy would pass every call by the other's overrides.
    explicit CPlatformWrapper(CPlatformWrapper& target) : m_target(target) {}
    CPlatformWrapper& operator=(const CPlatformWrapper&) = delete;

    int runCommand(const CCommand& command) override { return m_target.runCommand(command); }
    std::unique_ptr<CLineReader> openTextFile(const std::string& path) override {
        return m_target.openTextFile(path);
    }
    bool writeTextFile(const std::string& path, const std::string& text) override {
        return m_target.writeTextFile(path, text);
    }
    int stat(const std::string& path, struct stat& status) override { return m_target.stat(path, status); }
    int lstat(const std::string& path, struct stat& status) override { return m_target.lstat(path, status); }
    std::unique_ptr<CDirectoryReader> openDirectory(const std::string& path) override {
        return m_target.openDirectory(path);
    }
    int openDevice(const std::string& path, int flags) override { return m_target.openDevice(path, flags); }
    int ioctl(int fd, unsigned long request, void* argument) override {
        return m_target.ioctl(fd, request, argument);
    }
    int closeDevice(int fd) override { return m_target.closeDevice(fd); }
    bool getEnvironment(const std::string& name, std::string& value) override {
        return m_target.getEnvironment(name, value);
    }
    FILE* openStream(const std::string& path, const char* mode, EFollowLinks links) override {
        return m_target.openStream(path, mode, links);
    }
    int lockFile(const std::string& path, int& holder) override { return m_target.lockFile(path, holder); }
    void unlockFile(int handle) override { m_target.unlockFile(handle); }
    long long monotonicMicroseconds() override { return m_target.monotonicMicroseconds(); }
    void sleepUntilMicroseconds(long long target) override { m_target.sleepUntilMicroseconds(target); }
    std::unique_ptr<CDeviceEvents> openDeviceEvents() override { return m_target.openDeviceEvents(); }
    int readLink(const std::string& path, std::string& target) override {
        return m_target.readLink(path, target);
    }
    int probeFileSystem(const std::string& path, std::string& type, std::string& version) override {
        return m_target.probeFileSystem(path, type, version);
    }
    int readPartitionTable(const std::string& path, std::vector<int>& numbers) override {
        return m_target.readPartitionTable(path, numbers);
    }

private:
    // Private, so a derived class reaches the target by calling the base version, such as
    // CPlatformWrapper::stat.
    CPlatform& m_target;
};
