// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/CFakePlatform.h"
#include "tests/fakes/SysBlock.h"
#include "tests/host/FakeHost.h"
#include "tests/unit/CStorvaneProbe.h"

#include <gtest/gtest.h>

namespace {

// Checks what a CStorvane holds right after construction and which of it stays fixed for the
// object's life. The tests read internal state through CStorvaneProbe, while the fake platform and
// the fakehost globals supply disks, command output and settings. Objects are locals of the test
// bodies, so they are destroyed while the fixture's platform and scope still exist.
class CStorvaneConstructionTest : public ::testing::Test {
protected:
    void SetUp() override { fakehost::reset(); }

    CFakePlatform m_platform;
    // Declared after the platform it refers to, so it is destroyed before it.
    CPlatformScope m_scope{m_platform};
};

TEST_F(CStorvaneConstructionTest, NewObjectHoldsItsInitialState) {
    CStorvane object;
    CStorvaneProbe probe(object);

    EXPECT_TRUE(probe.discListeners().empty());
    EXPECT_TRUE(probe.usbListeners().empty());
    EXPECT_TRUE(probe.usbSlots().empty());
    EXPECT_FALSE(probe.trayOpen());
    EXPECT_EQ(0, probe.cdromRefCount());
    EXPECT_EQ(0, probe.discListenerCount());
    EXPECT_EQ(0, probe.usbListenerCount());
    EXPECT_EQ(nullptr, probe.partitionList());
    EXPECT_EQ(nullptr, probe.mountList());
    EXPECT_EQ(nullptr, probe.mappingList());
    EXPECT_NE(nullptr, probe.pathMap());
    EXPECT_NE(nullptr, probe.fileFilter());
    // The mutex is ready for use.
    EXPECT_EQ(0, pthread_mutex_trylock(&probe.mutex()));
    // The successful trylock made this thread the owner, so the mutex is released before the
    // object is destroyed.
    EXPECT_EQ(0, pthread_mutex_unlock(&probe.mutex()));
}

// The host's settings count as they were when the object was made: the preferred language
// (0 without the setting) and whether the disks named sda are left out, which a later
// discovery of the same object still follows. A change reaches the objects made after it.
TEST_F(CStorvaneConstructionTest, TheSettingsCountAsTheyWereWhenTheObjectWasMade) {
    m_platform.addDirectory("/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix");
    m_platform.addDirectory("/mnt");
    sysblock::addAtaDisk(m_platform, "sda");
    m_platform.onCommand("fdisk -l",
                         CFakePlatform::SCommandResult{
                             0, "   Device Boot      Start         End      Blocks   Id  System\n"
                                "/dev/sda1   *           1         765     6144831    c  W95 FAT32\n"});
    // Looks at the head of the list only, which is enough because the fdisk output names one
    // partition; a null list counts as not mapped. The std::string makes this compare text, not
    // pointers.
    const auto mapsSda = [](CStorvane& object) {
        const SMOUNT_INFO* r = CStorvaneProbe(object).mappingList();
        return r != nullptr && std::string(r->szDevice) == "/dev/sda1";
    };

    {
        // Neither setting has been written yet, and sda is left out: it takes an explicit SKIPSDA
        // of 0 to get it mapped.
        CStorvane object;
        EXPECT_EQ(0, CStorvaneProbe(object).prefLang());
        EXPECT_FALSE(mapsSda(object));
    }
    fakehost::g_regInts["LinZentrova_PREFLANG"] = 3;
    fakehost::g_regInts["LinZentrova_SKIPSDA"] = 0;
    CStorvane object;
    // No scan was requested here, so construction itself has already filled the mapping list.
    EXPECT_TRUE(mapsSda(object));

    fakehost::g_regInts["LinZentrova_PREFLANG"] = 4;
    fakehost::g_regInts["LinZentrova_SKIPSDA"] = 1;
    // The rescan runs with 4 and 1 in the settings, yet this object keeps 3 and still maps sda;
    // only the later object sees 4 and leaves sda out.
    EXPECT_EQ(0, object.scanPartitions());
    EXPECT_EQ(3, CStorvaneProbe(object).prefLang());
    EXPECT_TRUE(mapsSda(object));
    CStorvane later;
    EXPECT_EQ(4, CStorvaneProbe(later).prefLang());
    EXPECT_FALSE(mapsSda(later));
}

TEST_F(CStorvaneConstructionTest, OwnsItsFilterForItsWholeLife) {
    const int before = fakehost::g_nFiltersAlive;
    {
        CStorvane first;
        CStorvane second;
        EXPECT_NE(CStorvaneProbe(first).fileFilter(), CStorvaneProbe(second).fileFilter());
        EXPECT_EQ(before + 2, fakehost::g_nFiltersAlive);
    }
    EXPECT_EQ(before, fakehost::g_nFiltersAlive);
}

TEST_F(CStorvaneConstructionTest, MappingTableOfAnObjectWithoutMappingsIsEmpty) {
    CStorvane object;
    std::vector<std::string> mountPaths = {"kept"};
    std::vector<std::string> driveNames = {"kept"};
    // With nothing to list the call returns 1 and leaves both vectors as they came in, so old
    // entries survive it.
    EXPECT_EQ(1, object.getPartitionMappingTable(mountPaths, driveNames));
    EXPECT_EQ(std::vector<std::string>{"kept"}, mountPaths);
    EXPECT_EQ(std::vector<std::string>{"kept"}, driveNames);
}

} // namespace
