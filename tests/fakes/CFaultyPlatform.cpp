// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/CFaultyPlatform.h"

#include <cerrno>
#include <utility>

// The target's reader, whose entry statuses are counted and failed as the platform's own.
class CFaultyPlatform::CFaultyDirectoryReader : public CDirectoryReader {
public:
    CFaultyDirectoryReader(CFaultyPlatform& platform, const std::string& path,
                           std::unique_ptr<CDirectoryReader> target)
        : m_platform(platform), m_sPath(path), m_target(std::move(target)) {}
    // Forwarded without counting, so a listing can fail when it is opened or when an entry's
    // status is read, but not between two names.
    bool next(std::string& name) override { return m_target->next(name); }
    // Asks the target's reader rather than the platform's own lstat, so an entry counts once under
    // STAT. The word "entry" in the text sets it apart from an lstat of a whole path.
    int lstat(const std::string& name, struct stat& status) override {
        return m_platform.fails(STAT, "lstat " + m_sPath + " entry " + name) ? -1
                                                                             : m_target->lstat(name, status);
    }

private:
    CFaultyPlatform& m_platform;
    // Serves only the text that failedCall reports.
    std::string m_sPath;
    std::unique_ptr<CDirectoryReader> m_target;
};

const char* CFaultyPlatform::nameOf(EKind kind) {
    // Indexed by EKind, so the names must keep the enum's order. A kind added without a name would
    // leave a null here, which fails() would turn into a std::string.
    static const char* const names[KIND_COUNT] = {
        "COMMAND", "TEXT_FILE_OPEN", "WRITE", "STAT",  "DIRECTORY_OPEN", "DEVICE_OPEN",
        "IOCTL",   "LINK_READ",      "LOCK",  "PROBE", "PARTITIONS"};
    return kind >= 0 && kind < KIND_COUNT ? names[kind] : "?";
}

void CFaultyPlatform::failCall(EKind kind, int k) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_eArmedKind = kind;
    // The count so far is the base: after 5 STAT calls, k = 2 stores 7, so the sixth call passes
    // and the seventh fails. 0 matches no call, because fails() compares only after incrementing.
    m_nArmedCall = k > 0 ? m_calls[kind] + k : 0;
    // An empty failedCall after a run therefore means that the run made fewer than k calls of the
    // kind.
    m_sFailedCall.clear();
}

int CFaultyPlatform::calls(EKind kind) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls[kind];
}

std::string CFaultyPlatform::failedCall() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sFailedCall;
}

// Counting and comparing happen under one lock, so of several threads exactly one gets the
// failure. The lock is released before the caller forwards to the target.
bool CFaultyPlatform::fails(EKind kind, const std::string& what) {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_calls[kind];
    if (kind != m_eArmedKind || m_calls[kind] != m_nArmedCall) {
        return false;
    }
    m_nArmedCall = 0;
    m_sFailedCall = std::string(nameOf(kind)) + " " + what;
    // Set last, because building the text above may itself change errno.
    errno = EIO;
    return true;
}

int CFaultyPlatform::runCommand(const CCommand& command) {
    // 256 has the layout of a wait status, with the exit code in the second byte: WEXITSTATUS
    // gives 1.
    return fails(COMMAND, command.text()) ? 1 << 8 : CPlatformWrapper::runCommand(command);
}

std::unique_ptr<CLineReader> CFaultyPlatform::openTextFile(const std::string& path) {
    return fails(TEXT_FILE_OPEN, path) ? nullptr : CPlatformWrapper::openTextFile(path);
}

bool CFaultyPlatform::writeTextFile(const std::string& path, const std::string& text) {
    return fails(WRITE, path) ? false : CPlatformWrapper::writeTextFile(path, text);
}

int CFaultyPlatform::stat(const std::string& path, struct stat& status) {
    return fails(STAT, "stat " + path) ? -1 : CPlatformWrapper::stat(path, status);
}

int CFaultyPlatform::lstat(const std::string& path, struct stat& status) {
    return fails(STAT, "lstat " + path) ? -1 : CPlatformWrapper::lstat(path, status);
}

std::unique_ptr<CDirectoryReader> CFaultyPlatform::openDirectory(const std::string& path) {
    if (fails(DIRECTORY_OPEN, path)) {
        return nullptr;
    }
    std::unique_ptr<CDirectoryReader> reader = CPlatformWrapper::openDirectory(path);
    // A null from the target is passed on unwrapped, since the wrapping reader dereferences its
    // target unchecked.
    if (!reader) {
        return nullptr;
    }
    return std::make_unique<CFaultyDirectoryReader>(*this, path, std::move(reader));
}

int CFaultyPlatform::openDevice(const std::string& path, int flags) {
    return fails(DEVICE_OPEN, path) ? -1 : CPlatformWrapper::openDevice(path, flags);
}

int CFaultyPlatform::ioctl(int fd, unsigned long request, void* argument) {
    // The request number appears in decimal in failedCall.
    return fails(IOCTL, "request " + std::to_string(request))
               ? -1
               : CPlatformWrapper::ioctl(fd, request, argument);
}

int CFaultyPlatform::readLink(const std::string& path, std::string& target) {
    return fails(LINK_READ, path) ? -1 : CPlatformWrapper::readLink(path, target);
}

int CFaultyPlatform::lockFile(const std::string& path, int& holder) {
    if (fails(LOCK, path)) {
        // Keeps a caller from reading a process id left over from an earlier call.
        holder = 0;
        return kLockNotMade;
    }
    return CPlatformWrapper::lockFile(path, holder);
}

int CFaultyPlatform::probeFileSystem(const std::string& path, std::string& type, std::string& version) {
    if (fails(PROBE, path)) {
        // Both texts are emptied so that a caller reusing its strings does not see the previous
        // device's result.
        type.clear();
        version.clear();
        return -1;
    }
    return CPlatformWrapper::probeFileSystem(path, type, version);
}

int CFaultyPlatform::readPartitionTable(const std::string& path, std::vector<int>& numbers) {
    if (fails(PARTITIONS, path)) {
        numbers.clear();
        return -1;
    }
    return CPlatformWrapper::readPartitionTable(path, numbers);
}
