// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatformWrapper.h"

#include <mutex>
#include <string>

// A platform that forwards every call to another one, except one call that it fails: the
// k-th call of one kind, counted from the moment the failure is armed. The failed call does
// not reach the target (a failed command does not run). Calls are counted per kind all
// along, so that a test can first count what a run asks for and then fail each call in
// turn. Thread-safe. The directory readers it returns refer to it and must not outlive it.
class CFaultyPlatform : public CPlatformWrapper {
public:
    enum EKind {
        COMMAND,        // runCommand: fails with exit status 1 (1 << 8)
        TEXT_FILE_OPEN, // openTextFile: null
        WRITE,          // writeTextFile: false
        STAT,           // stat, lstat and the status of an open directory's entry: -1
        DIRECTORY_OPEN, // openDirectory: null
        DEVICE_OPEN,    // openDevice: -1
        IOCTL,          // ioctl: -1
        LINK_READ,      // readLink: -1
        LOCK,           // lockFile: kLockNotMade, the lock cannot be made
        PROBE,          // probeFileSystem: -1
        PARTITIONS,     // readPartitionTable: -1
        KIND_COUNT
    };
    static const char* nameOf(EKind kind);

    explicit CFaultyPlatform(CPlatform& target) : CPlatformWrapper(target) {}

    // Fails the k-th call (1 for the next one) of `kind` from now on; k = 0 fails nothing.
    // Disarms any failure armed before.
    void failCall(EKind kind, int k);
    // Calls of `kind` since this platform was made.
    int calls(EKind kind) const;
    // The call that was failed ("COMMAND mount ..."), or empty while none was.
    std::string failedCall() const;

    int runCommand(const CCommand& command) override;
    std::unique_ptr<CLineReader> openTextFile(const std::string& path) override;
    bool writeTextFile(const std::string& path, const std::string& text) override;
    int stat(const std::string& path, struct stat& status) override;
    int lstat(const std::string& path, struct stat& status) override;
    std::unique_ptr<CDirectoryReader> openDirectory(const std::string& path) override;
    int openDevice(const std::string& path, int flags) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    int readLink(const std::string& path, std::string& target) override;
    int lockFile(const std::string& path, int& holder) override;
    int probeFileSystem(const std::string& path, std::string& type, std::string& version) override;
    int readPartitionTable(const std::string& path, std::vector<int>& numbers) override;

private:
    class CFaultyDirectoryReader;

    // Counts one call of `kind`; true (errno set to EIO) when this is the one to fail.
    bool fails(EKind kind, const std::string& what);

    mutable std::mutex m_lock;
    int m_calls[KIND_COUNT] = {};
    EKind m_eArmedKind = COMMAND;
    int m_nArmedCall = 0; // the value of m_calls[m_eArmedKind] that fails; 0 none
    std::string m_sFailedCall;
};
