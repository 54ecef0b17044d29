// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/partitions/PartitionFixture.h"

#include <algorithm>

namespace {

// Asks for the mappings that discovery made, as a whole table and by single lookups in both
// directions. The fixture lists a Linux partition, the Windows partition and a FAT partition, in
// that order, which gives an unnamed entry, C: and D:. The queries share one discovery result and
// do not run the tool again.
class MappingQueriesTest : public PartitionFixture {
protected:
    MappingQueriesTest() {
        listPartitions(partition("/dev/hda1", "83") + partition("/dev/hda2", "7") +
                       partition("/dev/hda5", "b"));
        m_platform.addDirectory("/mnt/hda2/WINDOWS");
    }
};

TEST_F(MappingQueriesTest, TheTableIsAppendedAfterTheCallersEntries) {
    std::vector<std::string> paths = {"p1", "p2"};
    std::vector<std::string> names = {"n1", "n2"};
    // Three partitions add three entries to both vectors, so paths[i] and names[i] still belong
    // together: index 3 holds /mnt/hda2 and C:.
    EXPECT_EQ(0, object().getPartitionMappingTable(paths, names));
    EXPECT_EQ((std::vector<std::string>{"p1", "p2", "", "/mnt/hda2", "/mnt/hda5"}), paths);
    EXPECT_EQ((std::vector<std::string>{"n1", "n2", "", "C:", "D:"}), names);
    // Discovery ran once, on first use.
    object().getPartitionMappingTable(paths, names);
    const std::vector<std::string> commands = m_platform.commandTexts();
    EXPECT_EQ(1, std::count(commands.begin(), commands.end(), std::string("fdisk -l > ") + kDumpPath));
}

TEST_F(MappingQueriesTest, LookupsWorkBothWays) {
    struct SCase {
        bool byMountPath;
        const char* key;
        int result;
        const char* answer;
    };
    // Keys are compared exactly, so a trailing slash or a lower-case letter misses. A miss returns
    // 1 and leaves the caller's text untouched, which is what "kept" shows.
    const SCase cases[] = {
        {true, "/mnt/hda2", 0, "C:"},    {true, "", 0, ""},
        {true, "/mnt/hda2/", 1, "kept"}, {false, "C:", 0, "/mnt/hda2"},
        {false, "D:", 0, "/mnt/hda5"},   {false, "E:", 1, "kept"},
        {false, "c:", 1, "kept"},
    };
    for (const SCase& c : cases) {
        std::string answer = "kept";
        const int result =
            c.byMountPath ? object().findDriveName(c.key, answer) : object().findMountPath(c.key, answer);
        EXPECT_EQ(c.result, result) << c.key;
        EXPECT_EQ(c.answer, answer) << c.key;
    }
}

} // namespace
