// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/UsbSlotNames.h"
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

    // Where `mountPoint` is published: mount table, mapping list, path map.
    static std::string publishedIn(CStorvaneProbe probe, const std::string& mountPoint) {
        std::string where;
        for (const SMOUNT_INFO* r = probe.mountList(); r != nullptr; r = r->pNext) {
            if (mountPoint == r->szMountPoint) {
                where += std::string("mounts(") + r->szDevice + " " + r->szFsType + " " + r->szOptions + ") ";
            }
        }
        for (const SMOUNT_INFO* r = probe.mappingList(); r != nullptr; r = r->pNext) {
            if (mountPoint == r->szMountPoint) {
                where += std::string("mappings(") + r->szDevice + " " + r->szOptions + ") ";
            }
        }
        if (probe.pathMap() != nullptr) {
            for (const auto& mapping : CPathMapProbe::driveMappings(*probe.pathMap())) {
                if (mapping.first == mountPoint) {
                    where += "pathmap(" + mapping.second + ")";
                }
            }
        }
        return where;
    }
    std::string publishedIn(const std::string& mountPoint) { return publishedIn(probe(), mountPoint); }

    // A USB disk sdLETTER arrives and is scanned: its partition table lists `table` (none:
    // it has no table that is recognised; with `readable` false the table cannot be read)
    // and its volumes hold `fileSystems` (device, probe type; "" for none).
    void plugDisk(char letter, const std::vector<int>& table,
                  const std::vector<std::pair<std::string, std::string>>& fileSystems, bool readable = true) {
        const std::string disk = std::string("sd") + letter;
        sysblock::addUsbDisk(m_platform, disk);
        if (readable) {
            m_platform.setPartitionTable("/dev/" + disk, table, !table.empty());
        }
        for (const auto& fileSystem : fileSystems) {
            m_platform.setFileSystem(fileSystem.first, fileSystem.second);
        }
        object().scanUsbDevices();
        newCommands();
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

// A disk's slot is its whole name, "sd" and one lower-case letter: nothing is made of other
// names, even behind a USB bus. The kernel's 27th disk and those after it (sdaa, sdba) are
// USB disks without a slot, told of once each: before, sdba took the slot and the device of
// sdb.
TEST_F(UsbStorageTest, OnlyAWholeNameOfOneLetterHasASlot) {
    for (const char* name :
         {"sd", "sdB", "sd-", "sd0", "loop0", "nvme0n1", "sda1", "sd\xe9", "xsdd", "sd1", "sdA"}) {
        sysblock::addUsbDisk(m_platform, name);
    }
    object();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(object().scanUsbDevices());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    sysblock::addUsbDisk(m_platform, "sdba");
    sysblock::addUsbDisk(m_platform, "sdaa");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(object().scanUsbDevices());
    EXPECT_FALSE(object().scanUsbDevices());
    const std::string told = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              told.find("CStorvane::scanUsbDevices() sdba: a USB disk without a slot of its own "
                        "(sdb to sdz) is left out\n"));
    EXPECT_NE(std::string::npos, told.find("CStorvane::scanUsbDevices() sdaa: a USB disk without a slot"));
    EXPECT_EQ(2, std::count(told.begin(), told.end(), '\n'));
    EXPECT_TRUE(slots().empty());
    sysblock::addUsbDisk(m_platform, "sdd");
    EXPECT_TRUE(object().scanUsbDevices());
    EXPECT_EQ(std::vector<std::string>{"3:PC-"}, slots());
    EXPECT_TRUE(newCommands().empty());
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
    object();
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

    // A disk on which neither mounts: nothing published; the mount point made for it goes
    // again, one that was there stays.
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    testing::internal::CaptureStdout();
    EXPECT_EQ(32 << 8, object().mountUsbDevice(3));
    m_platform.addDirectory("/mnt/usbe");
    EXPECT_EQ(32 << 8, object().mountUsbDevice(4));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ((Commands{"mkdir /mnt/usbd &> /dev/null",
                        "mount -o utf8  -o nosuid,nodev -t vfat /dev/sdd /mnt/usbd &> /dev/null",
                        "mount -o utf8  -o nosuid,nodev -t vfat /dev/sdd1 /mnt/usbd &> /dev/null",
                        "rmdir /mnt/usbd &> /dev/null",
                        "mount -o utf8  -o nosuid,nodev -t vfat /dev/sde /mnt/usbe &> /dev/null",
                        "mount -o utf8  -o nosuid,nodev -t vfat /dev/sde1 /mnt/usbe &> /dev/null"}),
              newCommands());
    EXPECT_EQ("", publishedIn("/mnt/usbd"));
}

// The mode recorded is the kernel's: a write-protected stick, which mount mounts read-only
// while it succeeds, is recorded "ro" and told in one line with the kernel's reason. A
// mount that the kernel does not show is a failure: the next one is tried, and when none is
// left nothing is published and the mount point made for it goes.
TEST_F(UsbStorageTest, TheKernelHasTheLastWordOnAMount) {
    object();
    m_platform.kernelMounts().forceReadOnly("/dev/sdb");
    m_platform.addFile("/sys/class/block/sdb/ro", "1\n");
    m_platform.kernelMounts().leaveUnlisted("/dev/sdc");
    m_platform.kernelMounts().leaveUnlisted("/dev/sdd");
    m_platform.kernelMounts().leaveUnlisted("/dev/sdd1");
    m_platform.setPartitionTable("/dev/sdd", {1});
    m_platform.setFileSystem("/dev/sdd1", "vfat", "FAT32");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, object().mountUsbDevice(1));
    EXPECT_EQ(0, object().mountUsbDevice(2));
    EXPECT_EQ(32 << 8, object().mountUsbDevice(3));
    EXPECT_EQ("CStorvane::mountUsbDevice() /dev/sdb: mounted read-only (the device is write-protected)\n"
              "CStorvane::mountUsbDevice() /dev/sdc: the kernel does not show it mounted on /mnt/usbc; not "
              "mounted\n"
              "CStorvane::mountUsbDevice() /dev/sdd: the kernel does not show it mounted on /mnt/usbd; not "
              "mounted\n"
              "CStorvane::mountUsbDevice() /dev/sdd1: the kernel does not show it mounted on /mnt/usbd; not "
              "mounted\n"
              "CStorvane::mountUsbDevice() /dev/sdd1: its FAT file system does not mount; not mounted\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ("mounts(/dev/sdb vfat ro-o utf8 ) mappings(/dev/sdb ro-o utf8 ) pathmap()",
              publishedIn("/mnt/usbb"));
    EXPECT_EQ("mounts(/dev/sdc1 vfat rw-o utf8 ) mappings(/dev/sdc1 rw-o utf8 ) pathmap()",
              publishedIn("/mnt/usbc"));
    EXPECT_EQ("", publishedIn("/mnt/usbd"));
    EXPECT_EQ("rmdir /mnt/usbd &> /dev/null", newCommands().back());
}

// The disks of today that the vfat mounts do not take: the disk's partitions are read and
// the first one that holds FAT, exFAT or NTFS is mounted with its file system's driver, on
// a system without ufsd whose kernel has exfat.
TEST_F(UsbStorageTest, ADiskTheVfatMountsDoNotTakeMountsItsFirstFatExfatOrNtfsVolume) {
    struct SCase {
        const char* szName;
        char cLetter;
        std::vector<int> vecTable; // the partitions; none: no table that is recognised
        std::vector<std::pair<std::string, std::string>> vecFileSystems;
        const char* szMount;
        const char* szPublished;
    };
    const SCase cases[] = {
        {"an exFAT stick as Windows formats a big one (MBR, type 7)",
         'b',
         {1},
         {{"/dev/sdb1", "exfat"}},
         "mount -t exfat -o iocharset=utf8 -o nosuid,nodev /dev/sdb1 /mnt/usbb &> /dev/null",
         "mounts(/dev/sdb1 exfat rw-o iocharset=utf8 ) mappings(/dev/sdb1 rw-o iocharset=utf8 ) pathmap()"},
        {"an external NTFS disk",
         'c',
         {1},
         {{"/dev/sdc1", "ntfs"}},
         "mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/sdc1 /mnt/usbc &> /dev/null",
         "mounts(/dev/sdc1 ntfs  rw-o utf8 ) mappings(/dev/sdc1 rw-o utf8 ) pathmap()"},
        {"a GPT disk whose first partition is reserved",
         'd',
         {1, 2},
         {{"/dev/sdd1", ""}, {"/dev/sdd2", "vfat"}},
         "mount -t vfat -o utf8 -o nosuid,nodev /dev/sdd2 /mnt/usbd &> /dev/null",
         "mounts(/dev/sdd2 vfat rw-o utf8 ) mappings(/dev/sdd2 rw-o utf8 ) pathmap()"},
        {"Linux first, then NTFS",
         'e',
         {1, 2},
         {{"/dev/sde1", "ext4"}, {"/dev/sde2", "ntfs"}},
         "mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/sde2 /mnt/usbe &> /dev/null",
         "mounts(/dev/sde2 ntfs  rw-o utf8 ) mappings(/dev/sde2 rw-o utf8 ) pathmap()"},
        {"exFAT on the whole disk",
         'f',
         {},
         {{"/dev/sdf", "exfat"}},
         "mount -t exfat -o iocharset=utf8 -o nosuid,nodev /dev/sdf /mnt/usbf &> /dev/null",
         "mounts(/dev/sdf exfat rw-o iocharset=utf8 ) mappings(/dev/sdf rw-o iocharset=utf8 ) pathmap()"},
    };
    m_platform.addFile("/proc/filesystems", "nodev\tproc\n\texfat\n");
    m_platform.onCommand("mount -o utf8", CFakePlatform::SCommandResult{32 << 8, ""});
    object().scanPartitions();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        plugDisk(c.cLetter, c.vecTable, c.vecFileSystems);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, object().mountUsbDevice(c.cLetter - 'a'));
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string::npos, said.find("mountUsbDevice")) << said;
        const Commands commands = newCommands();
        ASSERT_EQ(4u, commands.size()) << testing::PrintToString(commands);
        EXPECT_EQ(c.szMount, commands[3]);
        const std::string mountPoint = std::string("/mnt/usb") + c.cLetter;
        EXPECT_EQ(c.szPublished, publishedIn(mountPoint));
        EXPECT_EQ(0, object().unmountUsbDevice(c.cLetter - 'a'));
        EXPECT_EQ("", publishedIn(mountPoint));
    }
}

// With ufsd, NTFS and exFAT sticks go through it, as the appliance's fixed partitions do.
TEST_F(UsbStorageTest, WithUfsdAnNtfsDiskMountsThroughIt) {
    m_platform.onCommand("mount -o utf8", CFakePlatform::SCommandResult{32 << 8, ""});
    object().scanPartitions();
    plugDisk('b', {1}, {{"/dev/sdb1", "ntfs"}});
    EXPECT_EQ(0, object().mountUsbDevice(1));
    const Commands commands = newCommands();
    EXPECT_NE(commands.end(),
              std::find(commands.begin(), commands.end(),
                        "mount -t ufsd -o utf8 -o nosuid,nodev /dev/sdb1 /mnt/usbb &> /dev/null"))
        << testing::PrintToString(commands);
    EXPECT_EQ("mounts(/dev/sdb1 ntfs  rw-o utf8 ) mappings(/dev/sdb1 rw-o utf8 ) pathmap()",
              publishedIn("/mnt/usbb"));
}

// A FUSE mount that the remount cannot keep from following links does not stay: it is
// unmounted, told of in one line, and gives the remount's status, with nothing recorded.
TEST_F(UsbStorageTest, AFuseMountThatWouldFollowLinksDoesNotStay) {
    m_platform.addFile("/proc/filesystems", "nodev\tproc\n\tfuseblk\n");
    m_platform.addFile("/proc/sys/kernel/osrelease", "6.1.0-28-686\n");
    m_platform.addDirectory("/sbin/mount.ntfs-3g");
    m_platform.onCommand("mount -o utf8", CFakePlatform::SCommandResult{32 << 8, ""});
    m_platform.onCommand("mount -o remount", CFakePlatform::SCommandResult{32 << 8, ""});
    object().scanPartitions();
    plugDisk('b', {1}, {{"/dev/sdb1", "ntfs"}});
    testing::internal::CaptureStdout();
    EXPECT_EQ(32 << 8, object().mountUsbDevice(1));
    EXPECT_EQ("CStorvane: NTFS partitions are mounted with ntfs-3g, exFAT partitions with exfat-fuse (not "
              "installed)\n"
              "CStorvane::mountUsbDevice() /dev/sdb1: its NTFS mount cannot be kept from following symbolic "
              "links; not mounted\n",
              testing::internal::GetCapturedStdout());
    const Commands commands = newCommands();
    ASSERT_LE(4u, commands.size());
    EXPECT_EQ(
        (Commands{"mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/sdb1 /mnt/usbb "
                  "&> /dev/null",
                  "mount -o remount,bind,nosuid,nodev,nosymfollow /mnt/usbb &> /dev/null",
                  "umount /mnt/usbb &> /dev/null", "rmdir /mnt/usbb &> /dev/null"}),
        Commands(commands.end() - 4, commands.end()));
    EXPECT_EQ("", publishedIn("/mnt/usbb"));
    EXPECT_EQ((std::vector<std::string>{"1:PC-"}), slots());
}

// A disk with nothing to mount, or whose partitions or file system cannot be read or do
// not mount: one line, the last mount's status, no record, the slot not mounted.
TEST_F(UsbStorageTest, ADiskWithNothingToMountIsToldOfInOneLine) {
    struct SCase {
        const char* szName;
        char cLetter;
        bool bTableSet;
        std::vector<int> vecTable;
        std::vector<std::pair<std::string, std::string>> vecFileSystems;
        const char* szSaid;
        size_t nMounts; // the mount commands run
    };
    const SCase cases[] = {
        {"no file system",
         'b',
         true,
         {1},
         {{"/dev/sdb1", ""}},
         "CStorvane::mountUsbDevice() /dev/sdb: it holds no FAT, exFAT or NTFS file system; not mounted\n",
         2},
        {"no partition table and nothing on the disk",
         'c',
         true,
         {},
         {{"/dev/sdc", ""}},
         "CStorvane::mountUsbDevice() /dev/sdc: it holds no FAT, exFAT or NTFS file system; not mounted\n",
         2},
        {"partitions that cannot be read",
         'd',
         false,
         {},
         {},
         "CStorvane::mountUsbDevice() /dev/sdd: its partitions cannot be read (No such file or directory); "
         "not "
         "mounted\n",
         2},
        {"a partition that cannot be read",
         'e',
         true,
         {1},
         {},
         "CStorvane::mountUsbDevice() /dev/sde: /dev/sde1 cannot be read (No such file or directory); not "
         "mounted\n",
         2},
        {"a damaged FAT that the vfat mounts tried",
         'f',
         true,
         {1},
         {{"/dev/sdf1", "vfat"}},
         "CStorvane::mountUsbDevice() /dev/sdf1: its FAT file system does not mount; not mounted\n",
         2},
        {"a damaged exFAT",
         'g',
         true,
         {1},
         {{"/dev/sdg1", "exfat"}},
         "CStorvane::mountUsbDevice() /dev/sdg1: its exFAT file system does not mount; not mounted\n",
         3},
    };
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    object().scanPartitions();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.szName);
        plugDisk(c.cLetter, c.vecTable, c.vecFileSystems, c.bTableSet);
        testing::internal::CaptureStdout();
        EXPECT_EQ(32 << 8, object().mountUsbDevice(c.cLetter - 'a'));
        EXPECT_EQ(c.szSaid, testing::internal::GetCapturedStdout());
        const Commands commands = newCommands();
        EXPECT_EQ(c.nMounts, static_cast<size_t>(std::count_if(
                                 commands.begin(), commands.end(),
                                 [](const std::string& command) { return command.rfind("mount ", 0) == 0; })))
            << testing::PrintToString(commands);
        EXPECT_EQ("", publishedIn(std::string("/mnt/usb") + c.cLetter));
    }
    for (const std::string& slot : slots()) {
        EXPECT_EQ(std::string::npos, slot.find('M')) << slot;
    }
}

// A busy mount: both unmounts fail. A disk still there is never detached: its mount point
// cannot go and the unmount fails. A disk that left while in use (its departure scanned, or
// left unseen when the object ends) is detached lazily, so its mount point goes too and
// the unmount counts as done. Either way the records go.
struct SBusyUnmount {
    const char* szCase;
    bool bPulled;     // the disk leaves after its mount
    bool bScanned;    // and a scan sees it go
    bool bObjectEnds; // the object ends instead of an unmount
    int nRmdirStatus;
    int nStatus;
    std::vector<std::string> commands;
};

void PrintTo(const SBusyUnmount& c, std::ostream* os) {
    *os << c.szCase;
}

class UsbBusyUnmountTest : public UsbStorageTest, public testing::WithParamInterface<SBusyUnmount> {};

TEST_P(UsbBusyUnmountTest, IsRetriedOnceAndDetachedLazilyOnlyWhenTheDiskLeft) {
    const SBusyUnmount& c = GetParam();
    sysblock::addUsbDisk(m_platform, "sdb");
    object().scanUsbDevices();
    object().mountUsbDevice(1);
    if (c.bPulled) {
        sysblock::removeDisk(m_platform, "sdb");
    }
    if (c.bScanned) {
        EXPECT_TRUE(object().scanUsbDevices());
    }
    newCommands();
    m_platform.onCommand("umount /mnt/usbb", CFakePlatform::SCommandResult{16 << 8, ""});
    m_platform.onCommand("umount -l", CFakePlatform::SCommandResult{0, ""});
    m_platform.onCommand("rmdir", CFakePlatform::SCommandResult{c.nRmdirStatus, ""});
    if (c.bObjectEnds) {
        m_pObject.reset();
        const Commands commands = newCommands();
        EXPECT_NE(commands.end(),
                  std::search(commands.begin(), commands.end(), c.commands.begin(), c.commands.end()))
            << testing::PrintToString(commands);
        return;
    }
    EXPECT_EQ(c.nStatus, object().unmountUsbDevice(1));
    EXPECT_EQ(c.commands, newCommands());
    EXPECT_EQ("", publishedIn("/mnt/usbb"));
}

const char kUnmountB[] = "umount /mnt/usbb &> /dev/null";
const char kDetachB[] = "umount -l /mnt/usbb &> /dev/null";
const char kRemoveB[] = "rmdir /mnt/usbb &> /dev/null";

INSTANTIATE_TEST_SUITE_P(
    UsbStorageTest, UsbBusyUnmountTest,
    testing::Values(
        SBusyUnmount{"StillThere", false, false, false, 1 << 8, 1 << 8, {kUnmountB, kUnmountB, kRemoveB}},
        SBusyUnmount{"PulledAndScanned", true, true, false, 0, 0, {kUnmountB, kUnmountB, kDetachB, kRemoveB}},
        SBusyUnmount{"LeftUnseenWhenTheObjectEnds",
                     true,
                     false,
                     true,
                     0,
                     0,
                     {kUnmountB, kUnmountB, kDetachB, kRemoveB}}),
    [](const testing::TestParamInfo<SBusyUnmount>& info) { return std::string(info.param.szCase); });

// A mounted disk whose departure a scan saw, but that the monitor was stopped before it
// unmounted, is unmounted when the object ends, which leaves nothing mounted or recorded.
// Before, only the present disks were, so a plug after a restart published the same mount
// point twice.
TEST_F(UsbStorageTest, ADepartureNotActedOnIsUnmountedAtTheEnd) {
    sysblock::addUsbDisk(m_platform, "sdb");
    {
        CStorvane object;
        object.scanUsbDevices();
        object.mountUsbDevice(1);
        sysblock::removeDisk(m_platform, "sdb");
        EXPECT_TRUE(object.scanUsbDevices());
        newCommands();
    }
    const Commands commands = newCommands();
    EXPECT_EQ(1, std::count(commands.begin(), commands.end(), "umount /mnt/usbb &> /dev/null"));
    EXPECT_EQ(1, std::count(commands.begin(), commands.end(), "rmdir /mnt/usbb &> /dev/null"));
    EXPECT_TRUE(m_platform.kernelMounts().mounts().empty());
}

} // namespace

namespace {

// Every volume of a disk is mounted: the first where the appliance's mounts put it, each
// further one that holds FAT, exFAT or NTFS beside it, numbered without gaps (one that does
// not mount is told and passed over, its mount point not left), and all are released with
// the disk, each record with its volume.
TEST_F(UsbStorageTest, EveryVolumeOfADiskIsMountedBesideTheFirstAndReleasedWithIt) {
    m_platform.addFile("/proc/filesystems", "nodev\tproc\n\texfat\n");
    m_platform.onCommand("mount -o utf8  -o nosuid,nodev -t vfat /dev/sdd ",
                         CFakePlatform::SCommandResult{32 << 8, ""});
    m_platform.onCommand("mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/sdd9 ",
                         CFakePlatform::SCommandResult{32 << 8, ""});
    object().scanPartitions();
    const char* types[] = {"vfat", "ext4", "ntfs", "",     "vfat",  "exfat", "swap", "vfat",
                           "ntfs", "vfat", "",     "vfat", "exfat", "ext4",  "vfat", ""};
    std::vector<int> table;
    std::vector<std::pair<std::string, std::string>> fileSystems;
    for (int number = 1; number <= 16; ++number) {
        table.push_back(number);
        fileSystems.emplace_back("/dev/sdd" + std::to_string(number), types[number - 1]);
    }
    plugDisk('d', table, fileSystems);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, object().mountUsbDevice(3));
    const std::string said = testing::internal::GetCapturedStdout();
    // The line of the driver chosen once, then sdd9's.
    EXPECT_EQ(said.substr(said.find('\n') + 1),
              "CStorvane::mountUsbDevice() /dev/sdd9: its NTFS file system does not mount; not mounted\n");
    const std::pair<const char*, const char*> published[] = {
        {"/mnt/usbd", "mounts(/dev/sdd1 vfat rw-o utf8 ) mappings(/dev/sdd1 rw-o utf8 ) pathmap()"},
        {"/mnt/usbd2", "mounts(/dev/sdd3 ntfs  rw-o utf8 ) mappings(/dev/sdd3 rw-o utf8 ) pathmap()"},
        {"/mnt/usbd3", "mounts(/dev/sdd5 vfat rw-o utf8 ) mappings(/dev/sdd5 rw-o utf8 ) pathmap()"},
        {"/mnt/usbd4",
         "mounts(/dev/sdd6 exfat rw-o iocharset=utf8 ) mappings(/dev/sdd6 rw-o iocharset=utf8 ) pathmap()"},
        {"/mnt/usbd5", "mounts(/dev/sdd8 vfat rw-o utf8 ) mappings(/dev/sdd8 rw-o utf8 ) pathmap()"},
        {"/mnt/usbd6", "mounts(/dev/sdd10 vfat rw-o utf8 ) mappings(/dev/sdd10 rw-o utf8 ) pathmap()"},
        {"/mnt/usbd7", "mounts(/dev/sdd12 vfat rw-o utf8 ) mappings(/dev/sdd12 rw-o utf8 ) pathmap()"},
        {"/mnt/usbd8",
         "mounts(/dev/sdd13 exfat rw-o iocharset=utf8 ) mappings(/dev/sdd13 rw-o iocharset=utf8 ) pathmap()"},
        {"/mnt/usbd9", "mounts(/dev/sdd15 vfat rw-o utf8 ) mappings(/dev/sdd15 rw-o utf8 ) pathmap()"},
        {"/mnt/usbd10", ""},
    };
    for (const auto& volume : published) {
        EXPECT_EQ(volume.second, publishedIn(volume.first)) << volume.first;
    }
    const Commands commands = newCommands();
    // sdd9's mount point is made for it and goes again; sdd10 takes it.
    const auto failed =
        std::find(commands.begin(), commands.end(),
                  "mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/sdd9 "
                  "/mnt/usbd6 &> /dev/null");
    ASSERT_NE(commands.end(), failed);
    EXPECT_EQ((Commands{"mkdir /mnt/usbd6 &> /dev/null", *failed, "rmdir /mnt/usbd6 &> /dev/null",
                        "mkdir /mnt/usbd6 &> /dev/null",
                        "mount -t vfat -o utf8 -o nosuid,nodev /dev/sdd10 /mnt/usbd6 &> /dev/null"}),
              Commands(failed - 1, failed + 4));

    EXPECT_EQ(0, object().unmountUsbDevice(3));
    Commands released;
    for (const char* tool : {"umount", "rmdir"}) {
        for (int volume = 9; volume >= 1; --volume) {
            released.push_back(std::string(tool) + " /mnt/usbd" + (volume > 1 ? std::to_string(volume) : "") +
                               " &> /dev/null");
        }
    }
    EXPECT_EQ(released, newCommands());
    for (const auto& volume : published) {
        EXPECT_EQ("", publishedIn(volume.first)) << volume.first;
    }
}

// A card of the PC's slot is mounted from its volumes alone (the appliance's vfat mounts are
// for USB disks), on /mnt/sdcard and beside it; an index that is no slot is refused.
TEST_F(UsbStorageTest, ACardOfThePcsSlotMountsItsVolumesOnSdcard) {
    m_platform.addFile("/proc/filesystems", "nodev\tproc\n\texfat\n");
    object().scanPartitions();
    m_platform.setPartitionTable("/dev/mmcblk0", {1, 2});
    m_platform.setFileSystem("/dev/mmcblk0p1", "vfat", "FAT32");
    m_platform.setFileSystem("/dev/mmcblk0p2", "exfat");
    newCommands();
    EXPECT_EQ(0, object().mountUsbDevice(kFirstCardSlot));
    EXPECT_EQ(
        (Commands{
            "mkdir /mnt/sdcard &> /dev/null",
            "mount -t vfat -o utf8 -o nosuid,nodev /dev/mmcblk0p1 /mnt/sdcard &> /dev/null",
            "mkdir /mnt/sdcard2 &> /dev/null",
            "mount -t exfat -o iocharset=utf8 -o nosuid,nodev /dev/mmcblk0p2 /mnt/sdcard2 &> /dev/null"}),
        newCommands());
    EXPECT_EQ("mounts(/dev/mmcblk0p1 vfat rw-o utf8 ) mappings(/dev/mmcblk0p1 rw-o utf8 ) pathmap()",
              publishedIn("/mnt/sdcard"));
    EXPECT_NE("", publishedIn("/mnt/sdcard2"));
    EXPECT_EQ(0, object().unmountUsbDevice(kFirstCardSlot));
    EXPECT_EQ((Commands{"umount /mnt/sdcard2 &> /dev/null", "umount /mnt/sdcard &> /dev/null",
                        "rmdir /mnt/sdcard2 &> /dev/null", "rmdir /mnt/sdcard &> /dev/null"}),
              newCommands());

    m_platform.setPartitionTable("/dev/mmcblk1", {1});
    m_platform.setFileSystem("/dev/mmcblk1p1", "ext4");
    testing::internal::CaptureStdout();
    EXPECT_EQ(32 << 8, object().mountUsbDevice(kFirstCardSlot + 1));
    EXPECT_EQ(
        "CStorvane::mountUsbDevice() /dev/mmcblk1: it holds no FAT, exFAT or NTFS file system; not mounted\n",
        testing::internal::GetCapturedStdout());
    EXPECT_EQ((Commands{"mkdir /mnt/sdcard &> /dev/null", "rmdir /mnt/sdcard &> /dev/null"}), newCommands());

    EXPECT_EQ(1 << 8, object().mountUsbDevice(kFirstCardSlot + kCardSlots));
    EXPECT_EQ(1 << 8, object().mountUsbDevice(-1));
    EXPECT_EQ(1 << 8, object().unmountUsbDevice(kFirstCardSlot + kCardSlots));
    EXPECT_TRUE(newCommands().empty());
}

} // namespace
