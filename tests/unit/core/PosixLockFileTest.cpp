// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CPosixPlatform.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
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

    EXPECT_EQ(-2, platform.lockFile(std::string(pattern) + "/no/such/dir/drives.lock", holder));
    unlink(path.c_str());
    rmdir(pattern);
}

} // namespace
