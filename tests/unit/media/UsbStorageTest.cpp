// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/SysBlock.h"
#include "tests/unit/CPathMapProbe.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <algorithm>

namespace {

using Commands = std::vector<std::string>;

class UsbStorageTest : public PartitionFixture {
protected:
    UsbStorageTest() {
        sysblock::addAtaDisk(m_platform, "sda");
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

    sysblock::addUsbDisk(m_platform, "sdc");
    sysblock::addUsbDisk(m_platform, "sdb");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ((std::vector<std::string>{"2:PC-", "1:PC-"}), slots());
    EXPECT_FALSE(object().scanUsbDevices());

    sysblock::removeDisk(m_platform, "sdc");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ((std::vector<std::string>{"2:-C-", "1:PC-"}), slots());
    EXPECT_TRUE(object().hasUsbSlot('c'));
    EXPECT_FALSE(object().hasUsbSlot('a'));
    EXPECT_FALSE(object().hasUsbSlot('d'));

    sysblock::addUsbDisk(m_platform, "sdc");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ((std::vector<std::string>{"2:PC-", "1:PC-"}), slots());
    EXPECT_TRUE(newCommands().empty());
}

// Only "sd" followed by a lower-case letter names a disk; nothing is made of other names,
// even behind a USB bus.
TEST_F(UsbStorageTest, NamesThatAreNotDisksAreSkipped) {
    for (const char* name : {"sd", "sdB", "sd-", "sd0", "loop0", "nvme0n1", "sda1", "sd\xe9"}) {
        sysblock::addUsbDisk(m_platform, name);
    }
    EXPECT_FALSE(object().scanUsbDevices());
    sysblock::addUsbDisk(m_platform, "xsdd");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ(std::vector<std::string>{"3:PC-"}, slots());
}

// Today every SATA, IDE, SCSI and SAS disk is sd... as well: only the disks whose entry
// leads through a USB device get a slot, and an entry that is no link, or one that leads
// nowhere, is skipped without a word.
TEST_F(UsbStorageTest, OnlyDisksAttachedThroughUsbGetASlot) {
    sysblock::addAtaDisk(m_platform, "sdc");
    sysblock::addDisk(
        m_platform, "sdd",
        "../devices/pci0000:00/0000:00:10.0/host2/port-2:0/end_device-2:0/target2:0:0/2:0:0:0/block/sdd");
    sysblock::addUsbDisk(m_platform, "sde");
    m_platform.addSymlink("/sys/block/sdf", sysblock::usbTarget("sdf")); // leads nowhere
    m_platform.addDirectory("/sys/block/sdg");                           // no link at all
    // An older kernel's entry: a directory whose device link leads to the disk's device.
    m_platform.addDirectory(
        "/sys/devices/pci0000:00/0000:00:1d.7/usb1/1-4/1-4:1.0/host2/target2:0:0/2:0:0:0");
    m_platform.addSymlink("/sys/block/sdh/device",
                          "../../devices/pci0000:00/0000:00:1d.7/usb1/1-4/1-4:1.0/host2/target2:0:0/2:0:0:0");
    m_platform.addDirectory("/sys/block/sdi");
    m_platform.addSymlink("/sys/block/sdi/device", "../../devices/pci0000:00/0000:00:1f.2/ata3/host2");
    sysblock::addUsbDisk(m_platform, "sdb");

    testing::internal::CaptureStdout();
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ((std::vector<std::string>{"4:PC-", "7:PC-", "1:PC-"}), slots());
    for (const char letter : {'a', 'c', 'd', 'f', 'g', 'i'}) {
        EXPECT_FALSE(object().hasUsbSlot(letter)) << letter;
    }

    // The stick leaves; the fixed disks beside it never count as a change.
    sysblock::removeDisk(m_platform, "sde");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_FALSE(object().scanUsbDevices());
    EXPECT_EQ((std::vector<std::string>{"4:-C-", "7:PC-", "1:PC-"}), slots());
}

TEST_F(UsbStorageTest, AnUnreadableSysBlockIsReported) {
    m_platform.remove("/sys/block");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(object().scanUsbDevices());
    EXPECT_EQ("Can't open /sys/block\n", testing::internal::GetCapturedStdout());
}

TEST_F(UsbStorageTest, AWholeDiskMountsAsItIsAndIsPublished) {
    object().scanPartitions();
    sysblock::addUsbDisk(m_platform, "sdb");
    object().scanUsbDevices();
    newCommands();

    EXPECT_EQ(0, object().mountUsbDevice(1));
    EXPECT_EQ((Commands{"mkdir /mnt/usbb &> /dev/null",
                        "mount -o utf8  -o nosuid,nodev -t vfat /dev/sdb /mnt/usbb &> /dev/null"}),
              newCommands());
    EXPECT_EQ(std::vector<std::string>{"1:PCM"}, slots());
    EXPECT_EQ("mounts(/dev/sdb vfat rw-o utf8 ) mappings(/dev/sdb rw-o utf8 ) pathmap()",
              publishedIn("/mnt/usbb"));

    EXPECT_EQ(0, object().unmountUsbDevice(1));
    EXPECT_EQ((Commands{"umount /mnt/usbb &> /dev/null", "rmdir /mnt/usbb &> /dev/null"}), newCommands());
    EXPECT_EQ(std::vector<std::string>{"1:-CM"}, slots());
    EXPECT_EQ("", publishedIn("/mnt/usbb"));
}

// A PC whose disks are all NVMe names its first USB stick sda. With the host's setting
// LinZentrova_SKIPSDA 0 it is slot a on /mnt/usba; by default it stays out, and one line
// per object says so and which setting changes it. A fixed sda is never told of.
TEST_F(UsbStorageTest, AUsbDiskNamedSdaIsASlotOnlyWhenTheSettingSaysSo) {
    const std::string told = "CStorvane::scanUsbDevices() sda: a USB disk named sda is left out; the setting "
                             "LinZentrova_SKIPSDA 0 makes it a USB drive\n";
    for (const int setting : {1, 0}) {
        SCOPED_TRACE("LinZentrova_SKIPSDA " + std::to_string(setting));
        fakehost::reset();
        fakehost::g_regInts["LinZentrova_SKIPSDA"] = setting;
        CFakePlatform platform;
        CPlatformScope scope(platform);
        platform.addDirectory(kDumpDirectory);
        platform.addDirectory("/mnt");
        sysblock::addAtaDisk(platform, "sda");
        CStorvane object;
        CStorvaneProbe probe(object);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(object.scanUsbDevices());

        // The fixed disk goes; a stick of the same name comes, goes and comes back.
        sysblock::removeDisk(platform, "sda");
        EXPECT_FALSE(object.scanUsbDevices());
        sysblock::addUsbDisk(platform, "sda");
        EXPECT_EQ(setting == 0, object.scanUsbDevices());
        sysblock::removeDisk(platform, "sda");
        object.scanUsbDevices();
        sysblock::addUsbDisk(platform, "sda");
        object.scanUsbDevices();
        EXPECT_EQ(setting == 0 ? "" : told, testing::internal::GetCapturedStdout());
        if (setting == 0) {
            EXPECT_TRUE(object.hasUsbSlot('a'));
            EXPECT_EQ(0, object.mountUsbDevice(0));
            const SMOUNT_INFO* record = probe.mountList();
            ASSERT_NE(nullptr, record);
            EXPECT_STREQ("/dev/sda", record->szDevice);
            EXPECT_STREQ("/mnt/usba", record->szMountPoint);
        } else {
            EXPECT_FALSE(object.hasUsbSlot('a'));
        }
    }
}

TEST_F(UsbStorageTest, APartitionedDiskMountsItsFirstPartitionOnly) {
    listPartitions("");
    object();
    listPartitions(partition("/dev/hda1", "83"));
    // Construction's empty answer no longer holds.
    m_platform.advanceClock(CEmptyDiscovery::kBoundMicroseconds);
    m_platform.addDirectory("/mnt/usbc");
    m_platform.onCommand("mount -o utf8  -o nosuid,nodev -t vfat /dev/sdc ",
                         CFakePlatform::SCommandResult{32 << 8, ""});
    EXPECT_EQ(0, object().mountUsbDevice(2));
    const Commands commands = newCommands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ("mount -o utf8  -o nosuid,nodev -t vfat /dev/sdc /mnt/usbc &> /dev/null", commands[0]);
    EXPECT_EQ("mount -o utf8  -o nosuid,nodev -t vfat /dev/sdc1 /mnt/usbc &> /dev/null", commands[1]);
    // The mapping list was empty: discovery ran before the record was added.
    EXPECT_EQ(0u, commands[2].rfind("fdisk -l", 0));
    EXPECT_EQ("mounts(/dev/sdc1 vfat rw-o utf8 ) mappings(/dev/sdc1 rw-o utf8 ) pathmap()",
              publishedIn("/mnt/usbc"));

    // A disk whose FAT is on a later partition is not mounted; its mount point stays.
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    EXPECT_EQ(32 << 8, object().mountUsbDevice(3));
    EXPECT_EQ((Commands{"mkdir /mnt/usbd &> /dev/null",
                        "mount -o utf8  -o nosuid,nodev -t vfat /dev/sdd /mnt/usbd &> /dev/null",
                        "mount -o utf8  -o nosuid,nodev -t vfat /dev/sdd1 /mnt/usbd &> /dev/null"}),
              newCommands());
    EXPECT_EQ("", publishedIn("/mnt/usbd"));
}

TEST_F(UsbStorageTest, AFailedUnmountIsRetriedOnceAndTheRecordsGoAllTheSame) {
    sysblock::addUsbDisk(m_platform, "sdb");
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

// A stick pulled while a file on it is open: both unmounts fail on the busy mount, and
// since the disk is gone its mount is detached lazily, so the mount point goes too and
// the unmount counts as done. A disk still there and busy is never detached (above).
TEST_F(UsbStorageTest, ADiskPulledInUseIsDetachedLazily) {
    sysblock::addUsbDisk(m_platform, "sdb");
    object().scanUsbDevices();
    object().mountUsbDevice(1);
    sysblock::removeDisk(m_platform, "sdb");
    EXPECT_TRUE(object().scanUsbDevices());
    newCommands();
    m_platform.onCommand("umount", CFakePlatform::SCommandResult{16 << 8, ""});
    m_platform.onCommand("umount -l", CFakePlatform::SCommandResult{0, ""});
    EXPECT_EQ(0, object().unmountUsbDevice(1));
    EXPECT_EQ((Commands{"umount /mnt/usbb &> /dev/null", "umount /mnt/usbb &> /dev/null",
                        "umount -l /mnt/usbb &> /dev/null", "rmdir /mnt/usbb &> /dev/null"}),
              newCommands());
    EXPECT_EQ("", publishedIn("/mnt/usbb"));
}

// The same when the object ends after its disk left unseen (no scan since the pull).
TEST_F(UsbStorageTest, ADiskThatLeftInUseIsDetachedLazilyWhenTheObjectEnds) {
    sysblock::addUsbDisk(m_platform, "sdb");
    {
        CStorvane object;
        object.scanUsbDevices();
        object.mountUsbDevice(1);
        sysblock::removeDisk(m_platform, "sdb");
        m_platform.onCommand("umount /mnt/usbb", CFakePlatform::SCommandResult{16 << 8, ""});
        m_platform.onCommand("umount -l", CFakePlatform::SCommandResult{0, ""});
        newCommands();
    }
    const Commands commands = newCommands();
    const Commands expected{"umount /mnt/usbb &> /dev/null", "umount /mnt/usbb &> /dev/null",
                            "umount -l /mnt/usbb &> /dev/null", "rmdir /mnt/usbb &> /dev/null"};
    EXPECT_NE(commands.end(), std::search(commands.begin(), commands.end(), expected.begin(), expected.end()))
        << testing::PrintToString(commands);
}

} // namespace
