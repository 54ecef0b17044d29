// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CDrivesClaim.h"
#include "storvane/core/CPlatformWrapper.h"
#include "storvane/core/CPosixPlatform.h"
#include "tests/fakes/CFakePlatform.h"
#include "tests/unit/OtherUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The drives claim between real processes: the lock is the kernel's, on a file of its own
// in a fresh directory; everything else is the fake platform's.
class DrivesClaimProcessTest : public ::testing::Test {
protected:
    class CRealLockPlatform : public CPlatformWrapper {
    public:
        explicit CRealLockPlatform(CPlatform& target) : CPlatformWrapper(target) {}
        int lockFile(const std::string& path, int& holder) override { return m_posix.lockFile(path, holder); }
        void unlockFile(int handle) override { m_posix.unlockFile(handle); }

    private:
        CPosixPlatform m_posix;
    };

    DrivesClaimProcessTest() {
        char pattern[] = "/tmp/storvane-claim-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            m_sDirectory = pattern;
            chmod(pattern, 0755);
        }
        m_sLockFile = m_sDirectory + "/drives.lock";
        m_fake.setEnvironment("STORVANE_LOCK_FILE", m_sLockFile);
    }
    ~DrivesClaimProcessTest() override {
        unlink(m_sLockFile.c_str());
        rmdir(m_sDirectory.c_str());
    }

    // The exit status of a child process, or -1 when it did not end normally.
    static int exitStatus(pid_t child) {
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string m_sDirectory;
    std::string m_sLockFile;
    CFakePlatform m_fake;
    CRealLockPlatform m_platform{m_fake};
    CPlatformScope m_scope{m_platform};
};

// A child made by fork holds none of its parent's drives: neither through the objects it
// inherited nor through one it makes while the parent holds the lock. It is told so once.
TEST_F(DrivesClaimProcessTest, AForkedChildsObjectsHoldNoDrives) {
    const CDrivesClaim claim;
    ASSERT_TRUE(claim.held());
    int errors[2];
    ASSERT_EQ(0, pipe(errors));
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        close(errors[0]);
        dup2(errors[1], STDERR_FILENO);
        const bool inheritedHolds = claim.held() || claim.held();
        const CDrivesClaim own;
        _exit(inheritedHolds ? 1 : claim.holder() != parent ? 2 : own.holder() != parent ? 3 : 0);
    }
    close(errors[1]);
    std::string told;
    char buffer[512];
    ssize_t got;
    while ((got = read(errors[0], buffer, sizeof buffer)) > 0) {
        told.append(buffer, static_cast<size_t>(got));
    }
    close(errors[0]);
    EXPECT_EQ(0, exitStatus(child));
    EXPECT_TRUE(claim.held());
    const std::string advice = "A host that daemonizes makes its object after forking.\n";
    ASSERT_NE(std::string::npos, told.find(advice)) << told;
    EXPECT_EQ(told.find(advice), told.rfind(advice)) << told;
}

// A host that makes its object and then daemonizes (the parent ends, the child goes on):
// the inherited object still holds nothing; an object the child makes takes the lock.
TEST_F(DrivesClaimProcessTest, ADaemonizedHostTakesTheDrivesOnlyWithAnObjectMadeAfterwards) {
    int report[2];
    ASSERT_EQ(0, pipe(report));
    const pid_t host = fork();
    if (host == 0) {
        close(report[0]);
        const pid_t self = getpid();
        const CDrivesClaim claim;
        if (!claim.held()) {
            _exit(1);
        }
        if (fork() != 0) {
            _exit(0);
        }
        // The daemon: it waits until the host that made it has ended.
        while (getppid() == self) {
            usleep(1000);
        }
        const bool inheritedHolds = claim.held();
        const CDrivesClaim own;
        const char result = inheritedHolds ? '1' : !own.held() ? '2' : '0';
        static_cast<void>(write(report[1], &result, 1) == 1);
        _exit(0);
    }
    close(report[1]);
    EXPECT_EQ(0, exitStatus(host));
    char result = 'x';
    EXPECT_EQ(1, read(report[0], &result, 1));
    close(report[0]);
    EXPECT_EQ('0', result) << "1: the inherited object held the drives, 2: the daemon's own did not";
}

// Another user who took a read lock on the lock file (open to all, as older versions made
// it) neither holds the drives nor keeps this process from them.
TEST_F(DrivesClaimProcessTest, AnotherUsersReadLockDoesNotKeepTheDrives) {
    if (!otheruser::canRunAsNobody()) {
        GTEST_SKIP() << "needs root, to take the read lock as the user nobody";
    }
    const int fd = open(m_sLockFile.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    fchmod(fd, 0644);
    close(fd);
    const otheruser::CNobodysReadLock readLock(m_sLockFile);
    ASSERT_TRUE(readLock.taken());

    testing::internal::CaptureStderr();
    {
        const CDrivesClaim claim;
        EXPECT_EQ(0, claim.holder());
    }
    // Without the kernel's lock, as without any lock, and it says so.
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("storvane: cannot lock"));
}

} // namespace
