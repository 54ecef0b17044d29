// SPDX-License-Identifier: Apache-2.0
#include "storvane/vfolder/CPathMap.h"
#include "tests/host/FakeXmlAdaptor.h"
#include "tests/unit/CPathMapProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Mappings = CPathMapProbe::Mappings;

// Exercises the two lists a CPathMap holds, drive mappings and folder entries, through return
// codes, captured stdout and what CPathMapProbe reports. Each test builds its own map, so mappings
// never carry over from one test to the next. The order of the mappings matters throughout,
// because a lookup takes the first one that fits and a removal changes which one is first.
TEST(PathMapTest, startsEmptyUnderMntInModeOne) {
    CPathMap map;
    // Starts at a value other than the expected 1, so the check below passes only if getMode
    // really writes its argument.
    int mode = 0;
    map.getMode(mode);
    std::vector<SFOLDER_ENTRY*> entries;
    EXPECT_EQ(map.getFolderEntries(entries), 0);

    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(CPathMapProbe::name(map), "");
    EXPECT_EQ(CPathMapProbe::rootPath(map), "/mnt");
    EXPECT_TRUE(CPathMapProbe::driveMappings(map).empty());
}

// The duplicate test looks at the mount path alone: /mnt/hda1 is refused under D: because it is
// already listed under C:, while /mnt/hda5 may reuse C:. Here 1 means added and 0 refused.
TEST(PathMapTest, refusesASecondMappingOfTheSameMountPathWithAMessage) {
    CPathMap map;
    testing::internal::CaptureStdout();
    const int first = map.addDriveMapping("/mnt/cdrom", "");
    const int again = map.addDriveMapping("/mnt/cdrom", "");
    const int renamed = map.addDriveMapping("/mnt/hda1", "C:");
    const int otherName = map.addDriveMapping("/mnt/hda1", "D:");
    const int sameDrive = map.addDriveMapping("/mnt/hda5", "C:");
    // Ends the capture before the first expectation, so that a failure message still reaches the
    // real stdout.
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(first, 1);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(renamed, 1);
    EXPECT_EQ(otherName, 0);
    EXPECT_EQ(sameDrive, 1);
    EXPECT_EQ(output, "The same Linux Partition - /mnt/cdrom has been already added!\n"
                      "The same Linux Partition - /mnt/hda1 has been already added!\n");
    EXPECT_EQ(CPathMapProbe::driveMappings(map),
              (Mappings{{"/mnt/cdrom", ""}, {"/mnt/hda1", "C:"}, {"/mnt/hda5", "C:"}}));
}

TEST(PathMapTest, addsParallelSequencesWithoutTheDuplicateTest) {
    CPathMap map;
    testing::internal::CaptureStdout();
    // The bulk call returns 0 when it has added the pairs, whereas addDriveMapping returns 1 for
    // an addition.
    EXPECT_EQ(map.addDriveMappings({"/mnt/hda1", "/mnt/hda1"}, {"C:", "D:"}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(CPathMapProbe::driveMappings(map), (Mappings{{"/mnt/hda1", "C:"}, {"/mnt/hda1", "D:"}}));
    std::string out;
    EXPECT_EQ(map.linuxToWindowsPath("/mnt/hda1/x", out), 0);
    // Both mappings fit the path; the one listed first gives C: and D: is never reached.
    EXPECT_EQ(out, "C:\\x");
}

struct SREMOVAL_CASE {
    std::vector<std::string> initial; // mount paths, in list order
    std::string sRemoved;
    // 0 when a mapping was removed, 1 when none had that mount path.
    int nResult;
    std::vector<std::string> remaining;
};

void PrintTo(const SREMOVAL_CASE& c, std::ostream* os) {
    *os << "remove " << c.sRemoved << " from";
    for (const std::string& path : c.initial) {
        *os << ' ' << path;
    }
}

class DriveMappingRemovalTest : public testing::TestWithParam<SREMOVAL_CASE> {};

// The search rotates the list: what followed the removed mapping comes first.
TEST_P(DriveMappingRemovalTest, leavesTheRotatedOrder) {
    const SREMOVAL_CASE& c = GetParam();
    CPathMap map;
    // Removal goes by mount path, so the drive names stay empty; there must still be one for each
    // path to keep the sequences parallel.
    map.addDriveMappings(c.initial, std::vector<std::string>(c.initial.size()));

    EXPECT_EQ(map.removeDriveMapping(c.sRemoved), c.nResult);

    std::vector<std::string> remaining;
    for (const auto& mapping : CPathMapProbe::driveMappings(map)) {
        remaining.push_back(mapping.first);
    }
    EXPECT_EQ(remaining, c.remaining);
}

// With B, A, C, A the search moves B to the back and drops the first A, leaving C, A, B; the
// second A stays. A miss goes full circle and restores the order. Matching is case-sensitive, so
// "c" does not find "C".
const SREMOVAL_CASE kRemovals[] = {
    {{"A", "B", "C"}, "B", 0, {"C", "A"}},
    {{"A", "B", "C"}, "A", 0, {"B", "C"}},
    {{"A", "B", "C"}, "C", 0, {"A", "B"}},
    {{"A", "B", "C"}, "X", 1, {"A", "B", "C"}},
    {{"A", "B", "C", "D"}, "c", 1, {"A", "B", "C", "D"}},
    {{"A", "B", "A"}, "A", 0, {"B", "A"}},
    {{"B", "A", "C", "A"}, "A", 0, {"C", "A", "B"}},
    {{}, "A", 1, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, DriveMappingRemovalTest, testing::ValuesIn(kRemovals));

// After a removal the rotated order decides which of two mappings of one drive name wins.
TEST(PathMapTest, lookupsFollowTheOrderARemovalLeaves) {
    CPathMap map;
    map.addDriveMappings({"/mnt/hda1", "/mnt/hdb1", "/mnt/hdc1"}, {"C:", "D:", "C:"});
    std::string out;
    map.windowsToLinuxPath("C:\\x", out);
    EXPECT_EQ(out, "/mnt/hda1/x");

    // Passing over /mnt/hda1 moves it behind /mnt/hdc1, so C: now resolves to /mnt/hdc1.
    map.removeDriveMapping("/mnt/hdb1");
    map.windowsToLinuxPath("C:\\x", out);
    EXPECT_EQ(out, "/mnt/hdc1/x");
}

TEST(PathMapTest, handsOutFolderEntriesByAppendingUntilCleared) {
    fakehost::resetXmlFiles();
    fakehost::addFolderSet("/vf.xml",
                           {"Media", "/mnt", 4, {{"Music", "", "Music", "/m"}, {"Films", "", "F", "/f"}}});
    CPathMap map;
    ASSERT_EQ(map.loadVirtualFolders("/vf.xml", "Media"), 0);
    SFOLDER_ENTRY callersOwn{"own", "", "own", ""};
    // The caller's own entry goes in first to show that the getter appends and leaves existing
    // elements alone.
    std::vector<SFOLDER_ENTRY*> entries{&callersOwn};

    EXPECT_EQ(map.getFolderEntries(entries), 0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], &callersOwn);
    EXPECT_EQ(entries[1]->sName, "Music");
    EXPECT_EQ(entries[2]->sName, "Films");

    EXPECT_EQ(map.clearFolderEntries(), 0);
    // A fresh vector is needed, since the old one would keep its earlier pointers whatever the map
    // now holds.
    std::vector<SFOLDER_ENTRY*> afterClear;
    map.getFolderEntries(afterClear);
    EXPECT_TRUE(afterClear.empty());
}

} // namespace
