// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPosixPlatform.h"

#include "storvane/core/CNetlinkDeviceEvents.h"
#include "storvane/core/CommandRunner.h"

#include <algorithm>
#include <atomic>
#include <blkid/blkid.h>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

class CFileLineReader : public CLineReader {
public:
    explicit CFileLineReader(FILE* file) : m_pFile(file) {}
    ~CFileLineReader() override { std::fclose(m_pFile); }
    CFileLineReader(const CFileLineReader&) = delete;
    CFileLineReader& operator=(const CFileLineReader&) = delete;

    bool readLine(char* buffer, int size) override { return std::fgets(buffer, size, m_pFile) != nullptr; }

private:
    FILE* m_pFile;
};

// Reads the entries with getdents64 into one large buffer, many entries per system call,
// and answers an entry's status with fstatat on the open descriptor. A closed reader leaves
// its buffer in the platform's spare slot for the next one (unless the slot is taken), so
// that a walk allocates one buffer, not one per directory: a heap request of this size
// would first make the allocator sort every small block freed so far, and a mapping of its
// own costs two system calls.
class CPosixDirectoryReader : public CDirectoryReader {
public:
    // A few thousand entries of usual names per call; the C library reads 32 KiB.
    static constexpr size_t kBufferSize = 128 * 1024;

    // Takes the descriptor and the buffer of kBufferSize bytes (from new[]), which goes to
    // `spare` or is deleted when the reader closes.
    CPosixDirectoryReader(int fd, char* buffer, std::atomic<char*>& spare)
        : m_fd(fd), m_pBuffer(buffer), m_spare(spare) {}
    ~CPosixDirectoryReader() override {
        char* empty = nullptr;
        if (!m_spare.compare_exchange_strong(empty, m_pBuffer)) {
            delete[] m_pBuffer;
        }
        ::close(m_fd);
    }
    CPosixDirectoryReader(const CPosixDirectoryReader&) = delete;
    CPosixDirectoryReader& operator=(const CPosixDirectoryReader&) = delete;

    bool next(std::string& name) override {
        if (m_nOffset >= m_nFilled) {
            const ssize_t filled = getdents64(m_fd, m_pBuffer, kBufferSize);
            if (filled <= 0) {
                return false;
            }
            m_nFilled = static_cast<size_t>(filled);
            m_nOffset = 0;
        }
        const dirent64* entry = reinterpret_cast<const dirent64*>(m_pBuffer + m_nOffset);
        m_nOffset += entry->d_reclen;
        name.assign(entry->d_name);
        return true;
    }

    int lstat(const std::string& name, struct stat& status) override {
        return ::fstatat(m_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
    }

    // Each status is a call into the kernel, and the calls are most of a listing's time. On
    // a machine with several processors a large batch is shared with up to three helper
    // threads, each taking the next few names in turn; they are joined before this returns.
    // A helper that cannot be started leaves its share to the others.
    void lstatEach(const std::vector<std::string>& names, size_t count, std::vector<struct stat>& statuses,
                   std::vector<int>& results) override {
        if (statuses.size() < count) {
            statuses.resize(count);
        }
        if (results.size() < count) {
            results.resize(count);
        }
        std::atomic<size_t> nextName(0);
        const auto readStatuses = [&]() noexcept {
            for (;;) {
                const size_t first = nextName.fetch_add(kNamesPerTurn, std::memory_order_relaxed);
                if (first >= count) {
                    return;
                }
                const size_t end = std::min(count, first + kNamesPerTurn);
                for (size_t i = first; i < end; ++i) {
                    results[i] = ::fstatat(m_fd, names[i].c_str(), &statuses[i], AT_SYMLINK_NOFOLLOW);
                }
            }
        };
        std::thread helpers[kMostHelpers];
        const size_t wanted = std::min(helpersAvailable(), count / kNamesPerHelper);
        try {
            for (size_t i = 0; i < wanted; ++i) {
                helpers[i] = std::thread(readStatuses);
            }
        } catch (const std::exception&) {
            // No more threads or no memory for one: those started and this one do it all.
        }
        readStatuses();
        for (std::thread& helper : helpers) {
            if (helper.joinable()) {
                helper.join();
            }
        }
    }

private:
    static constexpr size_t kMostHelpers = 3;
    // With fewer names per helper, starting it costs more than it saves: a thread's start
    // costs about as much as a few hundred statuses, so a directory of a hundred names (an
    // album) is read by the calling thread alone.
    static constexpr size_t kNamesPerHelper = 512;
    // Small turns share a directory of a hundred names evenly, the helper starting late.
    static constexpr size_t kNamesPerTurn = 16;

    // One fewer than the processors this process may run on, at most kMostHelpers; counted
    // once.
    static size_t helpersAvailable() {
        static const size_t s_helpers = [] {
            cpu_set_t allowed;
            const int processors =
                sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
            return processors > 1 ? std::min<size_t>(static_cast<size_t>(processors) - 1, kMostHelpers) : 0;
        }();
        return s_helpers;
    }

    int m_fd;
    char* m_pBuffer;
    std::atomic<char*>& m_spare;
    size_t m_nFilled = 0;
    size_t m_nOffset = 0;
};

} // namespace

int CPosixPlatform::runCommand(const CCommand& command) {
    return runCommandLine(command);
}

std::unique_ptr<CLineReader> CPosixPlatform::openTextFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        return nullptr;
    }
    return std::make_unique<CFileLineReader>(file);
}

bool CPosixPlatform::writeTextFile(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "we");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

int CPosixPlatform::stat(const std::string& path, struct stat& status) {
    return ::stat(path.c_str(), &status);
}

int CPosixPlatform::lstat(const std::string& path, struct stat& status) {
    return ::lstat(path.c_str(), &status);
}

CPosixPlatform::~CPosixPlatform() {
    delete[] m_pSpareDirectoryBuffer.load();
}

std::unique_ptr<CDirectoryReader> CPosixPlatform::openDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    char* buffer = m_pSpareDirectoryBuffer.exchange(nullptr);
    if (buffer == nullptr) {
        buffer = new (std::nothrow) char[CPosixDirectoryReader::kBufferSize];
        if (buffer == nullptr) {
            ::close(fd);
            errno = ENOMEM;
            return nullptr;
        }
    }
    // The reader owns both from here on; without memory for it, neither may be lost.
    CPosixDirectoryReader* reader =
        new (std::nothrow) CPosixDirectoryReader(fd, buffer, m_pSpareDirectoryBuffer);
    if (reader == nullptr) {
        delete[] buffer;
        ::close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    return std::unique_ptr<CDirectoryReader>(reader);
}

int CPosixPlatform::openDevice(const std::string& path, int flags) {
    return ::open(path.c_str(), flags | O_CLOEXEC);
}

int CPosixPlatform::ioctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

int CPosixPlatform::closeDevice(int fd) {
    return ::close(fd);
}

bool CPosixPlatform::getEnvironment(const std::string& name, std::string& value) {
    const char* text = std::getenv(name.c_str());
    if (text == nullptr) {
        return false;
    }
    value = text;
    return true;
}

namespace {

// The open flags of the fopen mode `mode`, read as the C library reads it: 'r', 'w' or 'a'
// first, then '+' for reading and writing and 'x' for a file that must not exist yet; the
// other letters ('b', 'e', 'm') and a ",ccs=" part change no flag. -1 for a mode that fopen
// refuses.
int openFlagsOfMode(const char* mode) {
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = O_RDONLY;
        break;
    case 'w':
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
    default:
        return -1;
    }
    for (const char* letter = mode + 1; *letter != '\0' && *letter != ','; ++letter) {
        if (*letter == '+') {
            flags = (flags & ~O_ACCMODE) | O_RDWR;
        } else if (*letter == 'x') {
            flags |= O_EXCL;
        }
    }
    return flags;
}

} // namespace

// Opened with open(2) rather than fopen, which has no way to refuse a link; the descriptor
// is close-on-exec from the start, so no thread's spawn in between can pass it on.
FILE* CPosixPlatform::openStream(const std::string& path, const char* mode, EFollowLinks links) {
    const int flags = openFlagsOfMode(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd =
        ::open(path.c_str(), flags | O_CLOEXEC | (links == REFUSE_LAST_LINK ? O_NOFOLLOW : 0), 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

namespace {

// The flags of every open of the lock file: never through a symbolic link, never blocking
// on a device or a pipe put in its place, never becoming a terminal, and not passed on to
// programs that the process starts.
constexpr int kLockOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Whether `status` is that of a file the lock may use: a regular file of root's or of this
// process's user, with no other name (a hard link made in the lock's place would lead to
// another file of root's as surely as a symbolic one).
bool isLockFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1 &&
           (status.st_uid == 0 || status.st_uid == geteuid());
}

// The process that holds a write lock on the open file `fd`: its id, 0 when none does, -1
// when it cannot be told. It asks what stands in the way of a read lock, which only a
// write lock does, so that read locks count for nothing.
pid_t writeLockHolder(int fd) {
    struct flock probe = {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &probe) != 0) {
        return -1;
    }
    return probe.l_type == F_UNLCK ? 0 : probe.l_pid;
}

// For a process that may not write the lock file (`error` from its open): the holder, as a
// read-only open shows it.
int lookForHolder(const std::string& path, int error, int& holder) {
    const int fd = ::open(path.c_str(), O_RDONLY | kLockOpenFlags);
    if (fd < 0) {
        if (errno == ELOOP) {
            return CPlatform::kLockForeign;
        }
        errno = error;
        return CPlatform::kLockNotWritable;
    }
    struct stat status;
    if (fstat(fd, &status) == 0 && !isLockFile(status)) {
        ::close(fd);
        return CPlatform::kLockForeign;
    }
    const pid_t found = writeLockHolder(fd);
    ::close(fd);
    if (found == 0) {
        errno = error;
        return CPlatform::kLockNotWritable;
    }
    holder = found > 0 ? found : 0;
    return CPlatform::kLockHeldElsewhere;
}

} // namespace

int CPosixPlatform::lockFile(const std::string& path, int& holder) {
    holder = 0;
    // Looked at before it is opened, so that a device or another user's file is not even
    // opened; looked at again once it is open, in case it was swapped in between.
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0 && !isLockFile(status)) {
        return kLockForeign;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kLockOpenFlags, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            return kLockForeign;
        }
        if (error == EACCES || error == EPERM || error == EROFS) {
            return lookForHolder(path, error, holder);
        }
        errno = error;
        return kLockNotMade;
    }
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return kLockNotMade;
    }
    if (!isLockFile(status)) {
        ::close(fd);
        return kLockForeign;
    }
    if ((status.st_mode & 077) != 0 && status.st_uid == geteuid()) {
        // A file made by an older version, open to all: from now on no one else opens it.
        static_cast<void>(fchmod(fd, 0600));
    }
    // A holder that lets go between the failed lock and the question who holds it is
    // asked again, a few times, rather than taken for a read lock.
    int error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &lock) == 0) {
            // The id is for people who look; the lock holds whether or not it is written.
            const std::string pid = std::to_string(getpid()) + "\n";
            static_cast<void>(ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) >= 0);
            return fd;
        }
        error = errno;
        if (error != EACCES && error != EAGAIN) {
            break;
        }
        // The kernel names the holder, whatever the file says.
        const pid_t found = writeLockHolder(fd);
        if (found != 0) {
            ::close(fd);
            holder = found > 0 ? found : 0;
            return kLockHeldElsewhere;
        }
    }
    // Only read locks stand in the way (or the lock failed otherwise): no holder.
    ::close(fd);
    errno = error;
    return kLockNotMade;
}

void CPosixPlatform::unlockFile(int handle) {
    ::close(handle);
}

long long CPosixPlatform::monotonicMicroseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::unique_ptr<CDeviceEvents> CPosixPlatform::openDeviceEvents() {
    return CNetlinkDeviceEvents::open();
}

void CPosixPlatform::sleepUntilMicroseconds(long long target) {
    // The kernel may end a timed sleep up to the thread's timer slack after its target (50 µs
    // unless told): the sleeping thread's slack is made 1 µs, once.
    static thread_local bool slackMade = false;
    if (!slackMade) {
        prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
        slackMade = true;
    }
    if (target < 0) {
        return;
    }
    timespec at;
    at.tv_sec = static_cast<time_t>(target / 1000000);
    at.tv_nsec = static_cast<long>(target % 1000000) * 1000;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

int CPosixPlatform::readLink(const std::string& path, std::string& target) {
    // readlink does not say how long the target is: a buffer that it fills completely may
    // have cut it, so read again with a larger one.
    for (size_t size = 256; size <= 65536; size *= 4) {
        std::string buffer(size, '\0');
        const ssize_t length = ::readlink(path.c_str(), &buffer[0], size);
        if (length < 0) {
            return -1;
        }
        if (static_cast<size_t>(length) < size) {
            target.assign(buffer, 0, static_cast<size_t>(length));
            return 0;
        }
    }
    errno = ENAMETOOLONG;
    return -1;
}

namespace {

using CBlkidProbe = std::unique_ptr<blkid_struct_probe, void (*)(blkid_probe)>;

// A probe of the device `path`, or null with errno set.
CBlkidProbe openBlkidProbe(const std::string& path) {
    errno = 0;
    CBlkidProbe probe(blkid_new_probe_from_filename(path.c_str()), blkid_free_probe);
    if (!probe && errno == 0) {
        errno = EIO;
    }
    return probe;
}

// Runs the probe's enabled chains: 0 when they found one answer; 1 when they found none,
// or more than one (ambivalent); -1 with errno when the device cannot be read.
int runBlkidProbe(blkid_probe probe) {
    errno = 0;
    const int found = blkid_do_safeprobe(probe);
    if (found == -1) {
        if (errno == 0) {
            errno = EIO;
        }
        return -1;
    }
    return found == 0 ? 0 : 1;
}

} // namespace

int CPosixPlatform::probeFileSystem(const std::string& path, std::string& type, std::string& version) {
    type.clear();
    version.clear();
    const CBlkidProbe probe = openBlkidProbe(path);
    if (!probe) {
        return -1;
    }
    if (blkid_probe_enable_superblocks(probe.get(), 1) != 0 ||
        blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION) != 0) {
        errno = EIO;
        return -1;
    }
    const int found = runBlkidProbe(probe.get());
    const char* value = nullptr;
    if (found != 0 || blkid_probe_lookup_value(probe.get(), "TYPE", &value, nullptr) != 0 ||
        value == nullptr) {
        return found < 0 ? -1 : 1;
    }
    type = value;
    if (blkid_probe_lookup_value(probe.get(), "VERSION", &value, nullptr) == 0 && value != nullptr) {
        version = value;
    }
    return 0;
}

int CPosixPlatform::readPartitionTable(const std::string& path, std::vector<int>& numbers) {
    numbers.clear();
    const CBlkidProbe probe = openBlkidProbe(path);
    if (!probe) {
        return -1;
    }
    if (blkid_probe_enable_superblocks(probe.get(), 0) != 0 ||
        blkid_probe_enable_partitions(probe.get(), 1) != 0) {
        errno = EIO;
        return -1;
    }
    const int found = runBlkidProbe(probe.get());
    if (found != 0) {
        return found;
    }
    blkid_partlist partitions = blkid_probe_get_partitions(probe.get());
    if (partitions == nullptr) {
        errno = EIO;
        return -1;
    }
    const int count = blkid_partlist_numof_partitions(partitions);
    for (int i = 0; i < count; ++i) {
        const blkid_partition partition = blkid_partlist_get_partition(partitions, i);
        if (partition != nullptr) {
            numbers.push_back(blkid_partition_get_partno(partition));
        }
    }
    return 0;
}
