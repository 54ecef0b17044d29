// SPDX-License-Identifier: Apache-2.0
#include "refhost/loader/CStorvaneLibrary.h"
#include "tests/fakes/CFakePlatform.h"

#include <gtest/gtest.h>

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

} // namespace
