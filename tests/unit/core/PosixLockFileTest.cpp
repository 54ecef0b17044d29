// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPosixPlatform.h"
#include "tests/unit/OtherUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What another process gets from lockFile on `path`: its exit status carries 0 when it
// took the lock, 1 when it was told the holder `expectedHolder`, 2 otherwise.
int lockFromAnotherProcess(const std::string& path, int expectedHolder) {
    const pid_t child = fork();
    if (child == 0) {
        CPosixPlatform platform;
        int holder = 0;
        const int handle = platform.lockFile(path, holder);
        _exit(handle >= 0 ? 0 : (handle == -1 && holder == expectedHolder ? 1 : 2));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PosixLockFileTest, AnotherProcessLearnsTheHolderUntilItLetsGo) {
    char pattern[] = "/tmp/storvane-lock-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string path = std::string(pattern) + "/drives.lock";
    CPosixPlatform platform;

    int holder = -5;
    const int handle = platform.lockFile(path, holder);
    ASSERT_GE(handle, 0);
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(std::to_string(getpid()) + "\n", content.str());
    // This process may take it again; another one is told who holds it.
    const int again = platform.lockFile(path, holder);
    EXPECT_GE(again, 0);
    EXPECT_EQ(1, lockFromAnotherProcess(path, getpid()));

    platform.unlockFile(again);
    platform.unlockFile(handle);
    EXPECT_EQ(0, lockFromAnotherProcess(path, 0));

    EXPECT_EQ(CPlatform::kLockNotMade,
              platform.lockFile(std::string(pattern) + "/no/such/dir/drives.lock", holder));
    unlink(path.c_str());
    rmdir(pattern);
}

std::string contentOf(const std::string& path) {
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// A fresh directory that every user may enter, removed with everything in it.
class CLockDirectory {
public:
    CLockDirectory() {
        char pattern[] = "/tmp/storvane-lock-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            m_sPath = pattern;
            chmod(pattern, 0755);
        }
    }
    ~CLockDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(m_sPath, ignored);
    }
    CLockDirectory(const CLockDirectory&) = delete;
    CLockDirectory& operator=(const CLockDirectory&) = delete;
    std::string operator/(const std::string& name) const { return m_sPath + "/" + name; }

private:
    std::string m_sPath;
};

// The lock file is made for its owner alone, and an own file open to others is narrowed;
// a path that is a symbolic or hard link, another kind of file or a directory is left as
// it is and takes no lock, so that a link planted by someone else never makes this
// process write over the file it leads to.
TEST(PosixLockFileTest, OnlyARegularFileOfItsOwnIsLockedAndItIsForTheOwnerAlone) {
    CLockDirectory directory;
    const std::string lockFile = directory / "drives.lock";
    const std::string secret = directory / "secret";
    writeFile(secret, "root only\n", 0600);
    const struct {
        const char* szName;
        std::function<void()> prepare;
        int nResult;
    } cases[] = {
        {"a new file", [] {}, 0},
        {"an own file open to all", [&] { writeFile(lockFile, "1\n", 0666); }, 0},
        {"a link to another file", [&] { symlink(secret.c_str(), lockFile.c_str()); },
         CPlatform::kLockForeign},
        {"another name of another file", [&] { link(secret.c_str(), lockFile.c_str()); },
         CPlatform::kLockForeign},
        {"a link that leads nowhere", [&] { symlink((directory / "nowhere").c_str(), lockFile.c_str()); },
         CPlatform::kLockForeign},
        {"a named pipe", [&] { mkfifo(lockFile.c_str(), 0600); }, CPlatform::kLockForeign},
        {"a directory", [&] { mkdir(lockFile.c_str(), 0700); }, CPlatform::kLockForeign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        unlink(lockFile.c_str());
        rmdir(lockFile.c_str());
        c.prepare();
        struct stat before;
        const bool existed = lstat(lockFile.c_str(), &before) == 0;
        CPosixPlatform platform;
        int holder = -5;
        const int handle = platform.lockFile(lockFile, holder);
        struct stat after;
        ASSERT_EQ(0, lstat(lockFile.c_str(), &after));
        if (c.nResult == 0) {
            ASSERT_GE(handle, 0);
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(0600u, after.st_mode & 07777);
            EXPECT_EQ(std::to_string(getpid()) + "\n", contentOf(lockFile));
            platform.unlockFile(handle);
        } else {
            EXPECT_EQ(c.nResult, handle);
            EXPECT_TRUE(existed);
            EXPECT_EQ(before.st_mode, after.st_mode);
            EXPECT_EQ(before.st_ino, after.st_ino);
        }
        EXPECT_EQ("root only\n", contentOf(secret));
        struct stat nowhere;
        EXPECT_NE(0, lstat((directory / "nowhere").c_str(), &nowhere));
    }
}

// Another user may neither take a lock that counts nor make this process believe that it
// holds one: it cannot open a lock file made now, a read lock on an older file open to all
// makes no holder, and a file of its own planted at the path is not used.
TEST(PosixLockFileTest, AnotherUserNeitherHoldsNorBlocksTheLock) {
    if (!otheruser::canRunAsNobody()) {
        GTEST_SKIP() << "needs root, to act as the user nobody";
    }
    CLockDirectory directory;
    const std::string lockFile = directory / "drives.lock";
    CPosixPlatform platform;
    int holder = -5;
    const int handle = platform.lockFile(lockFile, holder);
    ASSERT_GE(handle, 0);
    platform.unlockFile(handle);
    EXPECT_EQ(EACCES,
              otheruser::runAsNobody([&] { return open(lockFile.c_str(), O_RDONLY) < 0 ? errno : 0; }));

    // A file that others may open, as older versions made it; nobody holds a read lock.
    chmod(lockFile.c_str(), 0644);
    {
        const otheruser::CNobodysReadLock readLock(lockFile);
        ASSERT_TRUE(readLock.taken());
        holder = -5;
        const int blocked = platform.lockFile(lockFile, holder);
        EXPECT_NE(CPlatform::kLockHeldElsewhere, blocked);
        EXPECT_EQ(0, holder);
        if (blocked >= 0) {
            platform.unlockFile(blocked);
        }
    }

    // A file of nobody's in the lock's place.
    unlink(lockFile.c_str());
    writeFile(lockFile, "nobody's\n", 0666);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_EQ(0, chown(lockFile.c_str(), nobody->pw_uid, nobody->pw_gid));
    EXPECT_EQ(CPlatform::kLockForeign, platform.lockFile(lockFile, holder));
    EXPECT_EQ("nobody's\n", contentOf(lockFile));
}

// A user who may not write the lock file learns the holder through a read-only look
// where the file lets it look, and never counts as the holder itself.
TEST(PosixLockFileTest, AUserWhoMayNotWriteTheFileLooksForTheHolder) {
    if (!otheruser::canRunAsNobody()) {
        GTEST_SKIP() << "needs root, to act as the user nobody";
    }
    const struct {
        mode_t nMode;
        bool bHeld;
        int nResult;
        bool bHolderKnown;
    } cases[] = {
        {0644, true, CPlatform::kLockHeldElsewhere, true},
        {0644, false, CPlatform::kLockNotWritable, false},
        {0600, true, CPlatform::kLockNotWritable, false},
        {0600, false, CPlatform::kLockNotWritable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nMode) + (c.bHeld ? " held" : " free"));
        CLockDirectory directory;
        const std::string lockFile = directory / "drives.lock";
        CPosixPlatform platform;
        int holder = 0;
        const int handle = platform.lockFile(lockFile, holder);
        ASSERT_GE(handle, 0);
        chmod(lockFile.c_str(), c.nMode);
        if (!c.bHeld) {
            platform.unlockFile(handle);
        }
        const int expectedHolder = c.bHolderKnown ? getpid() : 0;
        const int outcome = otheruser::runAsNobody([&] {
            CPosixPlatform own;
            int found = -5;
            const int result = own.lockFile(lockFile, found);
            return result == c.nResult && found == expectedHolder ? 0 : 1;
        });
        EXPECT_EQ(0, outcome);
        if (c.bHeld) {
            platform.unlockFile(handle);
        }
    }
}

} // namespace
