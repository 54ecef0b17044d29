// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CCommand.h"
#include "storvane/core/CDeviceEvents.h"
#include "storvane/core/CDirectoryReader.h"
#include "storvane/core/CLineReader.h"

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// Everything the library asks of the operating system. The library reaches it only
// through getPlatform() (Platform.h); CPosixPlatform is the real one, tests install a
// fake. Every operation may be called from any thread at the same time; an
// implementation must be thread-safe. Failures set errno, as the POSIX calls do.
class CPlatform {
public:
    virtual ~CPlatform();

    // Runs a command without a shell and waits for it. Returns the wait status as the C
    // library's command interpreter call would: 0 for success, the exit code times 256,
    // 127 times 256 when the tool cannot be started.
    virtual int runCommand(const CCommand& command) = 0;

    // A reader of the text file `path`, or null (errno set) when it cannot be opened.
    virtual std::unique_ptr<CLineReader> openTextFile(const std::string& path) = 0;

    // Replaces the content of the file `path` by `text`; false when it cannot be written.
    virtual bool writeTextFile(const std::string& path, const std::string& text) = 0;

    // stat and lstat: 0, or -1 with errno.
    virtual int stat(const std::string& path, struct stat& status) = 0;
    virtual int lstat(const std::string& path, struct stat& status) = 0;

    // A reader of the directory `path`, or null (errno set) when it cannot be opened.
    virtual std::unique_ptr<CDirectoryReader> openDirectory(const std::string& path) = 0;

    // Device access with the POSIX meanings of open, ioctl and close.
    virtual int openDevice(const std::string& path, int flags) = 0;
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual int closeDevice(int fd) = 0;

    // The value of an environment variable; false when it is not set.
    virtual bool getEnvironment(const std::string& name, std::string& value) = 0;

    // Whether openStream follows a symbolic link at the last component of its path. Links
    // in the components before it are always followed.
    enum EFollowLinks {
        FOLLOW_LINKS,
        // A link at the last component is refused: null, with errno ELOOP (O_NOFOLLOW).
        REFUSE_LAST_LINK,
    };

    // A C library stream on `path`, opened with the fopen mode `mode`, large-file support
    // and close-on-exec (no program that the process starts inherits it), or null with
    // errno. The caller owns the stream and closes it with fclose.
    virtual FILE* openStream(const std::string& path, const char* mode, EFollowLinks links) = 0;

    // An advisory lock between processes on the file `path`, taken without waiting: a
    // write lock on the whole file, which only a process that may write the file can take.
    // The lock belongs to the process: it ends with unlockFile or when the process ends,
    // and taking it again in the same process succeeds; a child made by fork does not
    // have it. lockFile creates the file when needed, for its owner alone (mode 0600; a
    // file of this process's user that others may open is narrowed to that), never follows
    // a symbolic link, and uses only a regular file that belongs to root or to this
    // process's user and has no other name (no hard link); once it holds the lock, it
    // writes this process's id into it (for people). Only another process's write lock makes that process the
    // holder; a read lock makes none. Returns a handle (>= 0) for unlockFile, or one of these:
    //   kLockHeldElsewhere: another process holds the write lock; `holder` receives its id
    //     (0 when it cannot be told).
    //   kLockNotMade (errno set): the file cannot be made or locked and no holder was
    //     found: no directory for it, or only a read lock in the way.
    //   kLockNotWritable (errno set): this process may not write the file, and a read-only
    //     look found no holder, or could not look at all.
    //   kLockForeign: the path is a symbolic link, not a regular file, a file with more
    //     than one name, or another user's file; it was neither changed nor locked.
    static constexpr int kLockHeldElsewhere = -1;
    static constexpr int kLockNotMade = -2;
    static constexpr int kLockNotWritable = -3;
    static constexpr int kLockForeign = -4;
    virtual int lockFile(const std::string& path, int& holder) = 0;
    virtual void unlockFile(int handle) = 0;

    // A clock that never steps backwards, in microseconds from an arbitrary start.
    virtual long long monotonicMicroseconds() = 0;
    // Blocks the calling thread until monotonicMicroseconds() reaches `target`: one absolute
    // timed sleep, which the kernel ends at the target or after it, never before; a signal
    // may end it early, so the caller reads the clock again.
    virtual void sleepUntilMicroseconds(long long target) = 0;
    // The kernel's announcements of block devices (CDeviceEvents.h), for one thread: null
    // with errno when they cannot be heard.
    virtual std::unique_ptr<CDeviceEvents> openDeviceEvents() = 0;

    // The target of the symbolic link `path`, as stored in the link (readlink: not
    // resolved, possibly relative to the link's directory): 0, or -1 with errno when
    // `path` cannot be read as a link.
    virtual int readLink(const std::string& path, std::string& target) = 0;

    // The file system on the block device `path`, as its superblock tells: `type` as
    // blkid names it ("vfat", "ntfs", "exfat", "ext4", ...) and `version` where the type
    // has one ("FAT12", "FAT16", "FAT32"; else empty). Returns 0; 1 when the device holds
    // no file system that can be recognised (or more than one); -1 with errno when it
    // cannot be read. Both texts are empty unless the result is 0.
    virtual int probeFileSystem(const std::string& path, std::string& type, std::string& version) = 0;

    // The partitions that the partition table (MBR or GPT) of the disk `path` lists: their
    // numbers, in the table's order (partition N of /dev/sdb is /dev/sdbN). Returns 0, with
    // `numbers` possibly empty (a table that lists none); 1 when the disk holds no partition
    // table that can be recognised; -1 with errno when it cannot be read. `numbers` is
    // empty unless the result is 0.
    virtual int readPartitionTable(const std::string& path, std::vector<int>& numbers) = 0;
};
