// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"
#include "storvane/core/Platform.h"
#include "tests/fakes/CFakeCdromDrive.h"
#include "tests/fakes/CFakeDeviceEvents.h"
#include "tests/fakes/CFakeKernelMountTable.h"

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A platform for tests: an in-memory file tree, scripted command statuses that record
// every command, devices backed by fakes, and a private environment. Nothing reaches the
// real system. Thread-safe; a test installs it with CPlatformScope (below).
class CFakePlatform : public CPlatform {
public:
    // The system starts as the appliance's: its kernel lists the file systems proc and
    // ufsd in /proc/filesystems, and nothing else exists.
    CFakePlatform();

    // What a command rule does: the status to return, and the text that the command
    // writes to its standard output (stored in the in-memory file it is redirected to).
    struct SCommandResult {
        int nStatus = 0;
        std::string sOutput;
    };
    using CommandHandler = std::function<SCommandResult(const CCommand&)>;

    // Commands whose text starts with `prefix` get `result`; the rule added last wins.
    // Commands that match no rule succeed with no output. A command whose output is
    // redirected into a directory that does not exist fails with 2 * 256 and does not run.
    void onCommand(const std::string& prefix, SCommandResult result);
    void onCommand(const std::string& prefix, CommandHandler handler);

    // Every command run so far, in order.
    std::vector<CCommand> commands() const;
    std::vector<std::string> commandTexts() const;

    // The file tree. Adding a path adds its missing parent directories.
    void addFile(const std::string& path, const std::string& content);
    void addDirectory(const std::string& path);
    // A link to `target`: absolute, or relative to the link's directory.
    void addSymlink(const std::string& path, const std::string& target);
    void remove(const std::string& path);
    // Lists the directory `path` with exactly these names, in this order, instead of ".",
    // "..", then its entries in the order they were added.
    void setDirectoryListing(const std::string& path, const std::vector<std::string>& names);
    bool exists(const std::string& path) const;
    // A directory reader of this platform reads the status of an entry as lstat of the
    // directory's path joined with the name; it must not outlive the platform.
    std::string fileContent(const std::string& path) const;

    // A fake optical drive answers at `path` until it is detached.
    void attachCdromDrive(const std::string& path, CFakeCdromDrive& drive);
    void detachDevice(const std::string& path);
    // Devices opened and not closed yet.
    int openDeviceCount() const;
    // Every openDevice call on `path` so far, those that failed included.
    int openAttempts(const std::string& path) const;
    // Every openDirectory call on `path` so far: a monitor's scans of /sys/block.
    int directoryOpens(const std::string& path) const;

    // The clock runs `speed` times faster than real time, and timed sleeps are that much
    // shorter, so that the monitors' polling runs quickly in tests. 100 at first. 0 stops
    // it (for tests without monitors): only advanceClock moves it, and timed sleeps end at
    // once.
    void setClockSpeed(int speed);
    // The clock jumps `microseconds` ahead, as though that much time had passed at once.
    void advanceClock(long long microseconds);

    // The file system that probeFileSystem finds on the device `path` (type "" for a device
    // that holds none it recognises). A device not set here cannot be read (ENOENT).
    void setFileSystem(const std::string& path, const std::string& type, const std::string& version = "");
    // The partition numbers that readPartitionTable finds on the disk `path`; with
    // `recognised` false, the disk holds no partition table it recognises. A disk not set
    // here cannot be read (ENOENT).
    void setPartitionTable(const std::string& path, std::vector<int> numbers, bool recognised = true);

    void setEnvironment(const std::string& name, const std::string& value);
    void unsetEnvironment(const std::string& name);

    // Advisory locks, with the POSIX meaning: the test is one process, kOwnProcessId, and
    // its lockFile takes a free lock or one it holds already; closing any handle of a lock
    // releases it. setLockHolder lets another process hold the lock on `path` (0 frees it).
    static constexpr int kOwnProcessId = 1000;
    void setLockHolder(const std::string& path, int processId);
    // The process that holds the lock on `path`, or 0.
    int lockHolder(const std::string& path) const;
    // lockFile on `path` gives `result` (one of CPlatform's kLock... failures, 0 for none
    // again) instead of a lock, with `error` in errno: the file cannot be made, written or
    // used.
    void setLockRefusal(const std::string& path, int result, int error);

    // The kernel's mount table, which the mount and umount commands that succeed keep up to
    // date (see CFakeKernelMountTable for the rules and the knobs). openTextFile of
    // /proc/self/mountinfo renders it, unless the test added a file at that path itself.
    CFakeKernelMountTable& kernelMounts() { return m_kernelMounts; }

    // The kernel's announcements of block devices: open by default, as on today's kernels.
    // With `heard` false openDeviceEvents fails (EPROTONOSUPPORT, as a kernel without them).
    // The SysBlock helpers announce what they change, as the kernel does.
    CFakeDeviceEventHub& deviceEvents() { return m_deviceEvents; }
    void setDeviceEventsHeard(bool heard) { m_bDeviceEventsHeard = heard; }
    void announce(const std::string& action, const std::string& name, bool disk = true,
                  bool mediaChange = false);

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
    struct SNode {
        enum EKind { FILE_NODE, DIRECTORY_NODE, SYMLINK_NODE } eKind;
        std::string sContent; // file content, or link target
        unsigned long nOrder; // creation order: a directory lists its entries in it
    };

    void addNode(const std::string& path, SNode::EKind kind, const std::string& content);
    int statLocked(const std::string& path, struct stat& status, bool follow) const;
    // `path` with every link among its parent directories followed (the last part as it is),
    // as the kernel resolves /sys/block/sdb/removable. Call with m_lock held.
    std::string withParentLinksFollowed(const std::string& path) const;

    mutable std::mutex m_lock;
    std::map<std::string, SNode> m_nodes;
    std::map<std::string, std::vector<std::string>> m_listings;
    unsigned long m_nNextOrder = 0;
    std::vector<std::pair<std::string, CommandHandler>> m_rules;
    std::vector<CCommand> m_commands;
    std::map<std::string, CFakeCdromDrive*> m_devices;
    std::map<int, CFakeCdromDrive*> m_openDevices;
    std::map<std::string, int> m_openAttempts;
    std::map<std::string, int> m_directoryOpens;
    int m_nNextFd = 100;
    std::map<std::string, std::string> m_environment;
    std::map<std::string, std::pair<std::string, std::string>> m_fileSystems;
    std::map<std::string, std::pair<bool, std::vector<int>>> m_partitionTables;
    std::map<std::string, int> m_lockHolders;
    std::map<int, std::string> m_lockHandles;
    std::map<std::string, std::pair<int, int>> m_lockRefusals;
    std::list<std::string> m_streamBuffers;
    std::atomic<int> m_nClockSpeed{100}; // stable storage behind streams of openStream
    std::atomic<long long> m_nClockAdvance{0};
    CFakeKernelMountTable m_kernelMounts;
    std::atomic<bool> m_bDeviceEventsHeard{true};
    CFakeDeviceEventHub m_deviceEvents;
};

// Installs a platform for the lifetime of the scope and puts the previous one back. A
// host that loads the shared library passes the library's own setter from its
// entry-point table.
class CPlatformScope {
public:
    using Setter = CPlatform* (*)(CPlatform*);
    explicit CPlatformScope(CPlatform& platform, Setter setter = &setPlatform);
    ~CPlatformScope();
    CPlatformScope(const CPlatformScope&) = delete;
    CPlatformScope& operator=(const CPlatformScope&) = delete;

private:
    Setter m_setter;
    CPlatform* m_pPrevious;
};
