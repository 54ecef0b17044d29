// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/MountTableParser.h"
#include "storvane/partitions/PartitionDumpParser.h"
#include "tests/unit/CPathMapProbe.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <cstring>

// Every text that comes from outside and ends in a fixed field of a record is cut to fit:
// each is fed 1000 bytes here (AddressSanitizer in native-asan sees any write past a field).
namespace {

const std::string kLong(1000, 'x');

class FixedFieldSafetyTest : public PartitionFixture {
protected:
    FixedFieldSafetyTest() { m_platform.addFile("/etc/mtab", ""); }

    static const SMOUNT_INFO* last(const SMOUNT_INFO* list) {
        while (list != nullptr && list->pNext != nullptr) {
            list = list->pNext;
        }
        return list;
    }
};

TEST_F(FixedFieldSafetyTest, LineParsersCutEveryColumn) {
    SMOUNT_INFO mount;
    parseMountTableLine((kLong + " " + kLong + " " + kLong + " " + kLong + " 0 0").c_str(), mount);
    for (const char* field : {mount.szDevice, mount.szMountPoint, mount.szFsType, mount.szOptions}) {
        EXPECT_EQ(std::string(99, 'x'), field);
    }

    SPARTITION_INFO partition;
    parsePartitionLine(("/" + kLong + " * 1 2 3 " + kLong + " " + kLong).c_str(), partition);
    EXPECT_EQ("/" + std::string(98, 'x'), partition.szDevice);
    EXPECT_STREQ("xx", partition.szId);
    EXPECT_EQ(std::string(99, 'x'), partition.szSystem);
}

TEST_F(FixedFieldSafetyTest, TheMountTableAndTheDumpComeInPiecesThatAreCut) {
    m_platform.addFile("/etc/mtab", kLong + " " + kLong + " vfat ro 0 0\n/dev/hda1 /mnt/hda1 vfat ro 0 0\n");
    EXPECT_EQ(0, object().readMountTable());
    // The long line comes in pieces of 255 characters, each a record of cut texts.
    std::vector<std::string> devices;
    for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
        devices.push_back(r->szDevice);
    }
    ASSERT_EQ(9u, devices.size());
    for (size_t i = 0; i + 1 < devices.size(); ++i) {
        EXPECT_EQ(std::string(99, 'x'), devices[i]);
    }
    EXPECT_EQ("/dev/hda1", devices.back());

    for (const char* heading : {"   Device Boot      Start         End      Blocks   Id  System\n",
                                "Device     Boot Start   End Sectors Size Id Type\n"}) {
        SCOPED_TRACE(heading);
        listPartitions(std::string(heading) + "/dev/hd" + kLong + " * 1 2 3 1G b " + kLong + "\n");
        sysblock::addNamedFixedDisk(m_platform, "hd" + std::string(92, 'x'));
        EXPECT_EQ(0, object().readPartitionDump());
        ASSERT_NE(nullptr, probe().partitionList());
        EXPECT_EQ("/dev/hd" + std::string(92, 'x'), probe().partitionList()->szDevice);
    }
}

// The dump is read in pieces of 255 characters: a device name of 1000 bytes leaves the
// other columns in later pieces, and discovery acts on nothing; one of 200 bytes keeps its
// columns, and discovery's records of it are cut.
TEST_F(FixedFieldSafetyTest, DiscoveryCutsTheRecordsOfLongDeviceNames) {
    listPartitions("/dev/hd" + kLong + " * 1 2 3 b FAT\n/dev/hd" + std::string(200, 'y') +
                   " * 1 2 3 b FAT\n");
    // The kernel's names of the two disks are what the records keep of them.
    sysblock::addNamedFixedDisk(m_platform, "hd" + std::string(92, 'x'));
    sysblock::addNamedFixedDisk(m_platform, "hd" + std::string(92, 'y'));
    object();
    ASSERT_NE(nullptr, probe().partitionList());
    EXPECT_EQ("/dev/hd" + std::string(92, 'x'), probe().partitionList()->szDevice);
    EXPECT_STREQ("", probe().partitionList()->szId);

    const std::string device = "/dev/hd" + std::string(92, 'y');
    const std::string mountPoint = "/mnt/hd" + std::string(92, 'y');
    // Before the system partition a partition is named by its device.
    EXPECT_EQ(std::vector<std::string>{mountPoint + "|" + device + "|" + device}, mappings());
    EXPECT_EQ((CPathMapProbe::Mappings{{mountPoint, device}}),
              CPathMapProbe::driveMappings(*probe().pathMap()));
}

TEST_F(FixedFieldSafetyTest, AMountRecordIsCutWhileTheCommandKeepsTheWholeNames) {
    object();
    newCommands();
    EXPECT_EQ(0, object().mountPartition(("/dev/" + kLong).c_str(), ("/mnt/" + kLong).c_str(), "7"));
    const std::vector<std::string> commands = newCommands();
    ASSERT_EQ(2u, commands.size());
    EXPECT_EQ("mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/" + kLong + " /mnt/" + kLong, commands[1]);
    const SMOUNT_INFO* mounted = last(probe().mountList());
    ASSERT_NE(nullptr, mounted);
    EXPECT_EQ("/dev/" + std::string(94, 'x'), mounted->szDevice);
    EXPECT_EQ("/mnt/" + std::string(94, 'x'), mounted->szMountPoint);
    EXPECT_STREQ("-o utf8 ", mounted->szOptions);
    // The option buffer only ever holds the library's own option text.
    EXPECT_STREQ("-o utf8 ", object().getMountCharsetOption());
}

} // namespace
