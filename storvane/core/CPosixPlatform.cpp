#include "storvane/core/CPosixPlatform.h"

#include "storvane/core/CommandRunner.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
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

class CPosixDirectoryReader : public CDirectoryReader {
public:
    explicit CPosixDirectoryReader(DIR* dir) : m_pDir(dir) {}
    ~CPosixDirectoryReader() override { closedir(m_pDir); }
    CPosixDirectoryReader(const CPosixDirectoryReader&) = delete;
    CPosixDirectoryReader& operator=(const CPosixDirectoryReader&) = delete;

    bool next(std::string& name) override {
        const dirent* entry = readdir(m_pDir);
        if (entry == nullptr) {
            return false;
        }
        name = entry->d_name;
        return true;
    }

private:
    DIR* m_pDir;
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

std::unique_ptr<CDirectoryReader> CPosixPlatform::openDirectory(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return nullptr;
    }
    return std::make_unique<CPosixDirectoryReader>(dir);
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

FILE* CPosixPlatform::openStream(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

int CPosixPlatform::lockFile(const std::string& path, int& holder) {
    holder = 0;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -2;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) == 0) {
        // The id is for people who look; the lock holds whether or not it is written.
        const std::string pid = std::to_string(getpid()) + "\n";
        static_cast<void>(ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) >= 0);
        return fd;
    }
    const int error = errno;
    if (error != EACCES && error != EAGAIN) {
        ::close(fd);
        errno = error;
        return -2;
    }
    // The kernel names the holder, whatever the file says.
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
        holder = probe.l_pid;
    }
    ::close(fd);
    return -1;
}

void CPosixPlatform::unlockFile(int handle) {
    ::close(handle);
}

long long CPosixPlatform::monotonicMicroseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void CPosixPlatform::sleepMicroseconds(long long microseconds) {
    timespec duration;
    duration.tv_sec = static_cast<time_t>(microseconds / 1000000);
    duration.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    nanosleep(&duration, nullptr);
}

void CPosixPlatform::yieldProcessor() {
    const timespec zero = {0, 0};
    nanosleep(&zero, nullptr);
}
