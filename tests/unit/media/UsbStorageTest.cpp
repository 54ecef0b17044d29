#include "tests/unit/CPathMapProbe.h"
#include "tests/unit/partitions/PartitionFixture.h"

namespace {

using Commands = std::vector<std::string>;

class UsbStorageTest : public PartitionFixture {
protected:
    UsbStorageTest() {
        m_platform.addDirectory("/sys/block/sda");
        m_platform.addDirectory("/sys/block/hda");
        m_platform.addFile("/etc/mtab", "/dev/hda1 / ext3 rw 0 0\n");
        listPartitions(partition("/dev/hda1", "83"));
    }

    // The slot table as "index:present,changed,mounted" texts.
    std::vector<std::string> slots() {
        std::vector<std::string> texts;
        for (const SUSB_SLOT& slot : probe().usbSlots()) {
            texts.push_back(std::to_string(slot.nIndex) + ":" + (slot.bPresent ? "P" : "-") +
                            (slot.bChanged ? "C" : "-") + (slot.bMounted ? "M" : "-"));
        }
        return texts;
    }

    // Where /mnt/usbb is published: mount table, mapping list, path map.
    std::string publishedIn(const std::string& mountPoint) {
        std::string where;
        for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
            if (mountPoint == r->szMountPoint) {
                where += std::string("mounts(") + r->szDevice + " " + r->szFsType + " " + r->szOptions + ") ";
            }
        }
        for (const SMOUNT_INFO* r = probe().mappingList(); r != nullptr; r = r->pNext) {
            if (mountPoint == r->szMountPoint) {
                where += std::string("mappings(") + r->szDevice + " " + r->szOptions + ") ";
            }
        }
        if (probe().pathMap() != nullptr) {
            for (const auto& mapping : CPathMapProbe::driveMappings(*probe().pathMap())) {
                if (mapping.first == mountPoint) {
                    where += "pathmap(" + mapping.second + ")";
                }
            }
        }
        return where;
    }
};

TEST_F(UsbStorageTest, DisksArriveLeaveAndComeBackIntoTheirSlot) {
    EXPECT_FALSE(object().scanUsbDevices());
    EXPECT_TRUE(slots().empty());

    m_platform.addDirectory("/sys/block/sdc");
    m_platform.addDirectory("/sys/block/sdb");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ((std::vector<std::string>{"2:PC-", "1:PC-"}), slots());
    EXPECT_FALSE(object().scanUsbDevices());

    m_platform.remove("/sys/block/sdc");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ((std::vector<std::string>{"2:-C-", "1:PC-"}), slots());
    EXPECT_TRUE(object().hasUsbSlot('c'));
    EXPECT_FALSE(object().hasUsbSlot('a'));
    EXPECT_FALSE(object().hasUsbSlot('d'));

    m_platform.addDirectory("/sys/block/sdc");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ((std::vector<std::string>{"2:PC-", "1:PC-"}), slots());
    EXPECT_TRUE(newCommands().empty());
}

// Only "sd" followed by a lower-case letter names a disk; nothing is made of other names.
TEST_F(UsbStorageTest, NamesThatAreNotDisksAreSkipped) {
    for (const char* name : {"sd", "sdB", "sd-", "sd0", "loop0", "nvme0n1", "sda1", "sd\xe9"}) {
        m_platform.addDirectory(std::string("/sys/block/") + name);
    }
    EXPECT_FALSE(object().scanUsbDevices());
    m_platform.addDirectory("/sys/block/xsdd");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ(std::vector<std::string>{"3:PC-"}, slots());
}

TEST_F(UsbStorageTest, AnUnreadableSysBlockIsReported) {
    m_platform.remove("/sys/block");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(object().scanUsbDevices());
    EXPECT_EQ("Can't open /sys/block\n", testing::internal::GetCapturedStdout());
}

TEST_F(UsbStorageTest, AWholeDiskMountsAsItIsAndIsPublished) {
    object().scanPartitions();
    m_platform.addDirectory("/sys/block/sdb");
    object().scanUsbDevices();
    newCommands();

    EXPECT_EQ(0, object().mountUsbDevice(1));
    EXPECT_EQ(
        (Commands{"mkdir /mnt/usbb &> /dev/null", "mount -o utf8  -t vfat /dev/sdb /mnt/usbb &> /dev/null"}),
        newCommands());
    EXPECT_EQ(std::vector<std::string>{"1:PCM"}, slots());
    EXPECT_EQ("mounts(/dev/sdb vfat rw-o utf8 ) mappings(/dev/sdb rw-o utf8 ) pathmap()",
              publishedIn("/mnt/usbb"));

    EXPECT_EQ(0, object().unmountUsbDevice(1));
    EXPECT_EQ((Commands{"umount /mnt/usbb &> /dev/null", "rmdir /mnt/usbb &> /dev/null"}), newCommands());
    EXPECT_EQ(std::vector<std::string>{"1:-CM"}, slots());
    EXPECT_EQ("", publishedIn("/mnt/usbb"));
}

TEST_F(UsbStorageTest, APartitionedDiskMountsItsFirstPartitionOnly) {
    listPartitions("");
    object();
    listPartitions(partition("/dev/hda1", "83"));
    m_platform.addDirectory("/mnt/usbc");
    m_platform.onCommand("mount -o utf8  -t vfat /dev/sdc ", CFakePlatform::SCommandResult{32 << 8, ""});
    EXPECT_EQ(0, object().mountUsbDevice(2));
    const Commands commands = newCommands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ("mount -o utf8  -t vfat /dev/sdc /mnt/usbc &> /dev/null", commands[0]);
    EXPECT_EQ("mount -o utf8  -t vfat /dev/sdc1 /mnt/usbc &> /dev/null", commands[1]);
    // The mapping list was empty: discovery ran before the record was added.
    EXPECT_EQ(0u, commands[2].rfind("fdisk -l", 0));
    EXPECT_EQ("mounts(/dev/sdc1 vfat rw-o utf8 ) mappings(/dev/sdc1 rw-o utf8 ) pathmap()",
              publishedIn("/mnt/usbc"));

    // A disk whose FAT is on a later partition is not mounted; its mount point stays.
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    EXPECT_EQ(32 << 8, object().mountUsbDevice(3));
    EXPECT_EQ(
        (Commands{"mkdir /mnt/usbd &> /dev/null", "mount -o utf8  -t vfat /dev/sdd /mnt/usbd &> /dev/null",
                  "mount -o utf8  -t vfat /dev/sdd1 /mnt/usbd &> /dev/null"}),
        newCommands());
    EXPECT_EQ("", publishedIn("/mnt/usbd"));
}

TEST_F(UsbStorageTest, AFailedUnmountIsRetriedOnceAndTheRecordsGoAllTheSame) {
    object().scanPartitions();
    object().mountUsbDevice(1);
    newCommands();
    m_platform.onCommand("umount", CFakePlatform::SCommandResult{16 << 8, ""});
    m_platform.onCommand("rmdir", CFakePlatform::SCommandResult{1 << 8, ""});
    EXPECT_EQ(1 << 8, object().unmountUsbDevice(1));
    EXPECT_EQ((Commands{"umount /mnt/usbb &> /dev/null", "umount /mnt/usbb &> /dev/null",
                        "rmdir /mnt/usbb &> /dev/null"}),
              newCommands());
    EXPECT_EQ("", publishedIn("/mnt/usbb"));
}

} // namespace
