// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/CFakePlatform.h"
#include "tests/host/FakeHost.h"
#include "tests/unit/CStorvaneProbe.h"

#include <gtest/gtest.h>

namespace {

// Checks what a newly built CStorvane holds and does: its lists and counters, its mutex, the
// registry integers it reads and the filter it owns. SetUp resets the fake host before each test
// body builds its objects, and the scope member covers their whole life with the fake platform.
// CStorvaneProbe wraps an object to expose its inner state.
class CStorvaneConstructionTest : public ::testing::Test {
protected:
    void SetUp() override { fakehost::reset(); }

    CFakePlatform m_platform;
    // Declared after m_platform because it is built from it; members are destroyed in reverse
    // order, so the scope ends while the platform still exists.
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
    // These three start as null pointers rather than empty lists, unlike the path map and the
    // filter, which exist from construction.
    EXPECT_EQ(nullptr, probe.partitionList());
    EXPECT_EQ(nullptr, probe.mountList());
    EXPECT_EQ(nullptr, probe.mappingList());
    EXPECT_NE(nullptr, probe.pathMap());
    EXPECT_NE(nullptr, probe.fileFilter());
    // The mutex is ready for use.
    EXPECT_EQ(0, pthread_mutex_trylock(&probe.mutex()));
    EXPECT_EQ(0, pthread_mutex_unlock(&probe.mutex()));
}

TEST_F(CStorvaneConstructionTest, ReadsThePreferredLanguageOnceWithDefaultZero) {
    {
        CStorvane object;
        EXPECT_EQ(0, CStorvaneProbe(object).prefLang());
    }
    fakehost::g_regInts["LinZentrova_PREFLANG"] = 3;
    CStorvane object;
    EXPECT_EQ(3, CStorvaneProbe(object).prefLang());
    // Each construction reads the two keys once, in this order, so two objects leave four entries.
    // The 3 stored between them is seen by the second object.
    EXPECT_EQ((std::vector<std::string>{"LinZentrova_PREFLANG", "LinZentrova_SKIPSDA", "LinZentrova_PREFLANG",
                                        "LinZentrova_SKIPSDA"}),
              fakehost::g_regIntKeys);
}

TEST_F(CStorvaneConstructionTest, OwnsItsFilterForItsWholeLife) {
    // The count is compared with its value before the block, so filters alive elsewhere do not
    // disturb the test.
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
    // With no mappings the call returns 1 and neither clears nor extends the caller's vectors.
    EXPECT_EQ(1, object.getPartitionMappingTable(mountPaths, driveNames));
    EXPECT_EQ(std::vector<std::string>{"kept"}, mountPaths);
    EXPECT_EQ(std::vector<std::string>{"kept"}, driveNames);
}

} // namespace
