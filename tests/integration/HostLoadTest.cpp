// SPDX-License-Identifier: Apache-2.0
#include "refhost/loader/CStorvaneLibrary.h"
#include "refhost/loader/ElfArchitecture.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// A host that loads the real shared library with dlopen and reaches every operation
// through the entry-point table, with the reference host's components resolved from
// this executable.
class HostLoadTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test uses the table of a
    // library that didn't load.
    void SetUp() override { ASSERT_TRUE(m_library.load(STORVANE_LIBRARY_PATH)) << m_library.error(); }

    // GoogleTest builds a new fixture for each test, so each one loads through its own object.
    CStorvaneLibrary m_library;
};

TEST_F(HostLoadTest, TheLibraryHandsOverItsTable) {
    const SSTORVANE_ENTRY_POINTS& api = m_library.entryPoints();
    // Equal sizes show that the test and the library were built with the same table layout, which
    // the member reads below rely on.
    EXPECT_EQ(sizeof(SSTORVANE_ENTRY_POINTS), api.nSize);
    EXPECT_EQ(STORVANE_ENTRY_POINTS_VERSION, api.nVersion);
    EXPECT_NE(nullptr, api.pfnCreate);
    EXPECT_NE(nullptr, api.pfnDestroy);
    EXPECT_NE(nullptr, api.pfnSetPlatform);
}

TEST_F(HostLoadTest, AHostDrivesAnObjectThroughTheTable) {
    const SSTORVANE_ENTRY_POINTS& api = m_library.entryPoints();
    CFakePlatform platform;
    CFakeCdromDrive drive;
    platform.attachCdromDrive("/dev/cdrom", drive);
    // Passing the table's setter installs the fake in the loaded library. Declared after platform,
    // the scope ends before the fake is destroyed.
    CPlatformScope scope(platform, api.pfnSetPlatform);

    CStorvane* object = api.pfnCreate();
    ASSERT_NE(nullptr, object);
    (object->*api.pfnLockCDRom)(1);
    EXPECT_EQ(0, (object->*api.pfnEjectDiscTray)(true));
    // Counts packets since the drive was attached, so the lock and the eject are checked together.
    EXPECT_EQ(3u, drive.packets().size());

    std::vector<std::string> mountPaths;
    std::vector<std::string> driveNames;
    EXPECT_EQ(1, (object->*api.pfnGetPartitionMappingTable)(mountPaths, driveNames));
    // The library that created the object also destroys it, while the fake platform is still in
    // place.
    api.pfnDestroy(object);
}

TEST_F(HostLoadTest, UnloadingAndLoadingAgainHandsOverAFreshTable) {
    m_library.unload();
    ASSERT_TRUE(m_library.load(STORVANE_LIBRARY_PATH)) << m_library.error();
    // The table is fetched again after the reload, since a reference taken before unload() may no
    // longer be valid.
    CStorvane* object = m_library.entryPoints().pfnCreate();
    ASSERT_NE(nullptr, object);
    m_library.entryPoints().pfnDestroy(object);
}

// Uses no fixture, because SetUp would load the real library first.
TEST(HostLoadFailureTest, AMissingLibraryIsReportedByName) {
    CStorvaneLibrary library;
    EXPECT_FALSE(library.load("/nonexistent/libstorvane.so"));
    EXPECT_NE(std::string::npos, library.error().find("/nonexistent/libstorvane.so"));
}

// The first 20 bytes of an ELF header: class, byte order, and the machine in that order.
std::string elfHeader(int elfClass, int byteOrder, unsigned machine) {
    std::string header = std::string("\177ELF") + static_cast<char>(elfClass) + static_cast<char>(byteOrder);
    header.resize(18, '\0');
    const char low = static_cast<char>(machine & 0xff);
    const char high = static_cast<char>(machine >> 8);
    header += byteOrder == 2 ? std::string{high, low} : std::string{low, high};
    return header;
}

TEST(ElfArchitectureTest, NamesTheArchitectureOfAHeader) {
    const struct {
        std::string header;
        const char* name;
    } cases[] = {
        {elfHeader(1, 1, 3), "i386"},
        {elfHeader(2, 1, 62), "amd64"},
        {elfHeader(2, 1, 183), "arm64"},
        {elfHeader(1, 1, 40), "armhf"},
        {elfHeader(1, 1, 62), "ELF machine 62 (32-bit)"},
        {elfHeader(2, 2, 22), "ELF machine 22 (64-bit)"},
        {elfHeader(2, 1, 183).substr(0, 19), ""},
        {"#!/bin/sh\nexit 0\n....", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, elfArchitecture(c.header)) << c.name;
    }
}

// An architecture that is not this host's.
std::string otherArchitecture() {
    return std::string(hostArchitecture()) == "arm64" ? "amd64" : "arm64";
}

// Writes the ELF header of a shared object built for otherArchitecture() to `path`.
void writeForeignLibrary(const std::string& path) {
    std::string header = elfHeader(2, 1, otherArchitecture() == "arm64" ? 183 : 62);
    header[6] = 1;  // version
    header[16] = 3; // a shared object
    header.resize(64, '\0');
    std::ofstream(path, std::ios::binary) << header;
}

TEST(HostLoadFailureTest, ALibraryOfAnotherArchitectureIsReportedInOneLineWithBothNames) {
    const std::string host = hostArchitecture();
    const std::string other = otherArchitecture();
    char directory[] = "/tmp/storvane-foreign.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(directory));
    const std::string path = std::string(directory) + "/libstorvane.so.0";
    writeForeignLibrary(path);
    CStorvaneLibrary library;
    EXPECT_FALSE(library.load(path));
    const std::string& error = library.error();
    EXPECT_EQ(0u, error.find(path + " is built for " + other + ", and this host for " + host +
                             ": load the library built for " + host + " ("))
        << error;
    EXPECT_EQ(std::string::npos, error.find('\n')) << error;
    std::remove(path.c_str());
    rmdir(directory);
}

// dlopen looks a name without a slash up in the library path, not in the current directory:
// a file of that name there is not what it refused, and gets no word. A relative path with
// a slash is the file that dlopen opened.
TEST(HostLoadFailureTest, OnlyAPathWithASlashIsDescribedByItsArchitecture) {
    char directory[] = "/tmp/storvane-foreign.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(directory));
    const char* name = "libstorvane-foreign-test.so.0";
    writeForeignLibrary(std::string(directory) + "/" + name);
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(directory));

    CStorvaneLibrary library;
    EXPECT_FALSE(library.load(name));
    const std::string bare = library.error();
    EXPECT_FALSE(library.load(std::string("./") + name));
    const std::string relative = library.error();

    EXPECT_EQ(0, chdir(previous));
    std::remove((std::string(directory) + "/" + name).c_str());
    rmdir(directory);
    EXPECT_EQ(std::string::npos, bare.find(" is built for ")) << bare;
    EXPECT_NE(std::string::npos, bare.find(name)) << bare;
    EXPECT_EQ(0u, relative.find(std::string("./") + name + " is built for " + otherArchitecture()))
        << relative;
}

} // namespace
