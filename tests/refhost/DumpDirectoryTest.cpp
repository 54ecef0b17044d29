// SPDX-License-Identifier: Apache-2.0
#include "refhost/components/DumpDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Gives each test a fresh directory under /tmp, removed with everything in it afterwards, and runs
// provideDirectory there on missing, existing and blocked paths.
class DumpDirectoryTest : public ::testing::Test {
protected:
    DumpDirectoryTest() {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array, not a pointer to a literal.
        char pattern[] = "/tmp/storvane-dumpdir.XXXXXX";
        m_sRoot = mkdtemp(pattern);
    }
    ~DumpDirectoryTest() override { std::system(("rm -rf '" + m_sRoot + "'").c_str()); }

    static bool isDirectory(const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    std::string m_sRoot;
};

// A fresh system has none of the directory's parents; a second run finds it in place.
TEST_F(DumpDirectoryTest, MakesTheWholePathAndAcceptsOneThatExists) {
    const std::string path = m_sRoot + "/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix";
    EXPECT_TRUE(provideDirectory(path));
    EXPECT_TRUE(isDirectory(path));
    EXPECT_TRUE(provideDirectory(path));
    EXPECT_TRUE(provideDirectory(path + "/"));
}

TEST_F(DumpDirectoryTest, FailsWhereAFileStandsInTheWay) {
    std::ofstream(m_sRoot + "/file") << "x";
    // Cleared first, so that the ENOTDIR checked below cannot be left over from an earlier call.
    errno = 0;
    EXPECT_FALSE(provideDirectory(m_sRoot + "/file"));
    EXPECT_EQ(ENOTDIR, errno);
    // Here the file stands where a parent directory is needed, not at the end of the path.
    EXPECT_FALSE(provideDirectory(m_sRoot + "/file/below"));
    EXPECT_FALSE(provideDirectory("relative/path"));
}

} // namespace
