// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/partitions/PartitionFixture.h"

#include <algorithm>

namespace {

using Commands = std::vector<std::string>;

// Follows discovery from the tool's listing to the finished drive mappings. The dump is parsed
// into a partition list, the FAT and NTFS partitions are mounted, and the successful mounts enter
// the mount table list, the mapping list and the path map. The partition that holds a Windows
// directory becomes C: and those after it take the next letters, while those before it keep their
// device names. Construction runs all this once and scanPartitions runs it again, so the
// platform's answers and directories have to be in place before the first call of object().
class PartitionDiscoveryTest : public PartitionFixture {};

TEST_F(PartitionDiscoveryTest, NamesTheWindowsPartitionCAndTheOnesAfterItOnward) {
    listPartitions(partition("/dev/hda1", "c", true) + partition("/dev/hda2", "7") +
                   partition("/dev/hda3", "f") + partition("/dev/hda5", "b") + partition("/dev/hda6", "82") +
                   partition("/dev/hdb1", "7"));
    m_platform.addDirectory("/mnt/hda2/WINDOWS");

    // Construction runs discovery.
    object();
    EXPECT_EQ(
        (Commands{"fdisk -l > " + std::string(kDumpPath), "rm " + std::string(kDumpPath), "mkdir /mnt/hda1",
                  "mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "mkdir /mnt/hda2",
                  "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2", "mkdir /mnt/hda5",
                  "mount -o utf8 -o nosuid,nodev -o ro /dev/hda5 /mnt/hda5", "mkdir /mnt/hdb1",
                  "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hdb1 /mnt/hdb1"}),
        m_constructionCommands);
    // Only the listing that the library reads runs in the C locale; the other tools speak
    // the user's language.
    for (const CCommand& command : m_platform.commands()) {
        EXPECT_EQ(command.text().rfind("fdisk ", 0) == 0, command.runsInCLocale()) << command.text();
    }
    EXPECT_EQ((Commands{"/mnt/hda1|/dev/hda1|/dev/hda1", "/mnt/hda2|C:|/dev/hda2", "/mnt/hda5|D:|/dev/hda5",
                        "/mnt/hdb1|E:|/dev/hdb1"}),
              mappings());

    // Every mount is in the mount table list, and each pair is a drive mapping.
    std::vector<std::string> mounts;
    for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
        mounts.push_back(std::string(r->szDevice) + " " + r->szMountPoint + " " + r->szFsType + "|" +
                         r->szOptions);
    }
    EXPECT_EQ((Commands{"/dev/hda1 /mnt/hda1 vfat|-o utf8 ", "/dev/hda2 /mnt/hda2 ntfs |-o utf8 ",
                        "/dev/hda5 /mnt/hda5 vfat|-o utf8 ", "/dev/hdb1 /mnt/hdb1 ntfs |-o utf8 "}),
              mounts);
    std::string linuxPath;
    EXPECT_EQ(0, object().windowsToLinuxPath("D:\\Music", linuxPath));
    EXPECT_EQ("/mnt/hda5/Music", linuxPath);
}

TEST_F(PartitionDiscoveryTest, AnyOfTheFourWindowsDirectoriesMakesTheSystemPartition) {
    for (const char* directory : {"/WINDOWS", "/windows", "/WINNT", "/winnt"}) {
        CFakePlatform platform;
        platform.addDirectory(kDumpDirectory);
        platform.addDirectory(std::string("/mnt/hda1") + directory);
        CPlatformScope scope(platform);
        platform.onCommand("fdisk -l", CFakePlatform::SCommandResult{0, partition("/dev/hda1", "b")});
        sysblock::addNamedFixedDisk(platform, "hda");
        CStorvane object;
        std::string driveName;
        EXPECT_EQ(0, object.findDriveName("/mnt/hda1", driveName));
        EXPECT_EQ("C:", driveName) << directory;
    }
}

TEST_F(PartitionDiscoveryTest, APartitionThatDoesNotMountTakesNoLetter) {
    listPartitions(partition("/dev/hda1", "7") + partition("/dev/hda5", "b") + partition("/dev/hda6", "c"));
    m_platform.addDirectory("/mnt/hda1/winnt");
    m_platform.onCommand("mount -o utf8 -o nosuid,nodev -o ro /dev/hda5",
                         CFakePlatform::SCommandResult{32 << 8, ""});

    EXPECT_EQ(0, object().scanPartitions());
    EXPECT_EQ((Commands{"/mnt/hda1|C:|/dev/hda1", "/mnt/hda6|D:|/dev/hda6"}), mappings());
    const Commands commands = newCommands();
    EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "rmdir /mnt/hda5"));
    for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
        EXPECT_STRNE("/mnt/hda5", r->szMountPoint);
    }
}

TEST_F(PartitionDiscoveryTest, LinuxPartitionsAreListedUnmountedAndTheFirstSdaDiskIsLeftOut) {
    listPartitions(partition("/dev/sda1", "b") + partition("/dev/hda1", "83") + partition("/dev/sda5", "83") +
                   partition("/dev/hda2", "83"));
    testing::internal::CaptureStdout();
    object();
    EXPECT_EQ("The same Linux Partition -  has been already added!\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ((Commands{"||/dev/hda1", "||/dev/hda2"}), mappings());
    EXPECT_EQ(2u, m_constructionCommands.size()); // the tool and the removal of its dump: no mount
}

// The host's setting LinZentrova_SKIPSDA: 1 (and, with a message, any value but 0 and 1)
// leaves out the disks named sda, as without it; 0 makes a PC whose one disk is sda show
// its partitions. Its Linux partitions are listed, never mounted.
TEST_F(PartitionDiscoveryTest, TheSdaSettingSaysWhetherTheDisksNamedSdaAreLeftOut) {
    const struct {
        bool set;
        int value;
        bool shown;
        const char* message;
    } cases[] = {
        {false, 0, false, ""},
        {true, 1, false, ""},
        {true, 0, true, ""},
        {true, 2, false,
         "storvane: LinZentrova_SKIPSDA is 2, not 0 or 1: the disks named sda stay left out\n"},
        {true, -1, false,
         "storvane: LinZentrova_SKIPSDA is -1, not 0 or 1: the disks named sda stay left out\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set ? std::to_string(c.value) : "unset");
        fakehost::reset();
        if (c.set) {
            fakehost::g_regInts["LinZentrova_SKIPSDA"] = c.value;
        }
        CFakePlatform platform;
        const CPlatformScope scope(platform);
        platform.addDirectory(kDumpDirectory);
        platform.addDirectory("/mnt/sda2/WINDOWS");
        sysblock::addAtaDisk(platform, "sda");
        platform.onCommand("fdisk -l",
                           CFakePlatform::SCommandResult{
                               0, "Disk /dev/sda: 64 GiB\n"
                                  "   Device Boot      Start         End      Blocks   Id  System\n" +
                                      partition("/dev/sda1", "b") + partition("/dev/sda2", "7", true) +
                                      partition("/dev/sda3", "83") + partition("/dev/sda5", "c")});
        testing::internal::CaptureStdout();
        {
            CStorvane object;
            std::vector<std::string> found;
            for (const SMOUNT_INFO* r = CStorvaneProbe(object).mappingList(); r != nullptr; r = r->pNext) {
                found.push_back(std::string(r->szMountPoint) + "|" + r->szDriveName + "|" + r->szDevice);
            }
            const Commands all = {"/mnt/sda1|/dev/sda1|/dev/sda1", "/mnt/sda2|C:|/dev/sda2", "||/dev/sda3",
                                  "/mnt/sda5|D:|/dev/sda5"};
            EXPECT_EQ(c.shown ? all : Commands(), found);
            std::vector<std::string> partitions;
            for (const SPARTITION_INFO* p = CStorvaneProbe(object).partitionList(); p != nullptr;
                 p = p->pNext) {
                partitions.push_back(p->szDevice);
            }
            EXPECT_EQ(c.shown ? 4u : 0u, partitions.size());
        }
        EXPECT_EQ(c.message, testing::internal::GetCapturedStdout());
        // The Linux partition is never mounted; the others are unmounted at the end.
        for (const std::string& command : platform.commandTexts()) {
            EXPECT_EQ(std::string::npos, command.find("sda3 ")) << command;
        }
        if (c.shown) {
            const Commands commands = platform.commandTexts();
            EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), "umount /dev/sda2"));
        }
    }
}

TEST_F(PartitionDiscoveryTest, LettersStopAtZ) {
    std::string lines;
    // The disk letter changes after nine partitions: 1 to 9 are on hda, 10 to 18 on hdb and 19 to
    // 26 on hdc. For i = 25, 24 / 9 = 2 gives c.
    for (int i = 1; i <= 26; ++i) {
        lines += partition(
            "/dev/hd" + std::string(1, static_cast<char>('a' + (i - 1) / 9)) + std::to_string(i), "b");
    }
    listPartitions(lines);
    m_platform.addDirectory("/mnt/hda1/WINDOWS");
    object().scanPartitions();
    const Commands names = [&] {
        Commands all;
        for (const std::string& m : mappings()) {
            // Cuts the drive name out of "mount point|name|device". In "/mnt/hda1|C:|/dev/hda1"
            // the bars are at 9 and 12, so two characters from position 10 are taken.
            all.push_back(m.substr(m.find('|') + 1, m.rfind('|') - m.find('|') - 1));
        }
        return all;
    }();
    ASSERT_EQ(26u, names.size());
    EXPECT_EQ("C:", names[0]);
    // C to Z are 24 letters, for indexes 0 to 23. The last two partitions are still mapped but
    // fall back to their device names.
    EXPECT_EQ("Z:", names[23]);
    EXPECT_EQ("/dev/hdc25", names[24]);
    EXPECT_EQ("/dev/hdc26", names[25]);
}

TEST_F(PartitionDiscoveryTest, WithoutADumpTheListsStayAsTheyWere) {
    // Without the directory the tool's output cannot be written, so there is no dump to read. The
    // two calls report this differently, with -1 and with 1.
    m_platform.remove(kDumpDirectory);
    EXPECT_EQ(-1, object().readPartitionDump());
    EXPECT_EQ(1, object().scanPartitions());
    EXPECT_EQ(nullptr, probe().partitionList());

    // A tool that finds nothing: empty lists. Each query after the bound of the last empty
    // answer runs it again (and removes its dump); EmptyDiscoveryTest covers the reuse.
    m_platform.addDirectory(kDumpDirectory);
    listPartitions("");
    // Drops the commands issued so far, so that the count at the end covers the three queries
    // alone.
    newCommands();
    std::vector<std::string> paths, names;
    // An empty result is reused until the bound has passed. Moving the clock by the full bound
    // before each query forces a new run of the tool.
    m_platform.advanceClock(CEmptyDiscovery::kBoundMicroseconds);
    EXPECT_EQ(1, object().getPartitionMappingTable(paths, names));
    std::string name = "kept";
    m_platform.advanceClock(CEmptyDiscovery::kBoundMicroseconds);
    EXPECT_EQ(1, object().findDriveName("/mnt/hda1", name));
    EXPECT_EQ("kept", name);
    m_platform.advanceClock(CEmptyDiscovery::kBoundMicroseconds);
    EXPECT_EQ(1, object().findMountPath("C:", name));
    EXPECT_EQ("kept", name);
    EXPECT_TRUE(paths.empty() && names.empty());
    // Three queries run two commands each, the tool and the removal of its dump.
    EXPECT_EQ(6u, newCommands().size());
}

// The partitioning tool lists every disk the kernel has; discovery takes the partitions of
// the fixed ones only, as the kernel tells them. A stick or an external disk plugged before
// the object was made, a card, a loop device: their partitions are left out without a word
// (the USB monitor takes the USB disks), so they get no fixed mount and no letter. Before,
// they were mounted as fixed partitions, without nosuid,nodev, and lettered.
TEST_F(PartitionDiscoveryTest, OnlyTheFixedDisksPartitionsAreDiscovered) {
    sysblock::addUsbDisk(m_platform, "sdb");
    sysblock::addDisk(m_platform, "sdc", sysblock::usbTarget("sdc"), "0");
    sysblock::addDisk(m_platform, "sdd", sysblock::ataTarget("sdd"), "1");
    m_platform.addDirectory("/sys/devices/virtual/block/loop0");
    m_platform.addSymlink("/sys/block/loop0", "../devices/virtual/block/loop0");
    m_platform.addDirectory("/sys/block/mmcblk0");
    m_platform.addFile("/sys/block/mmcblk0/device/type", "SD\n");
    m_platform.addDirectory("/sys/block/mmcblk1");
    m_platform.addFile("/sys/block/mmcblk1/device/type", "MMC\n");
    listPartitions(partition("/dev/hda1", "c") + partition("/dev/sdb1", "b") + partition("/dev/sdb2", "7") +
                   partition("/dev/sdc1", "7") + partition("/dev/sdd1", "c") +
                   partition("/dev/loop0p1", "c") + partition("/dev/mmcblk0p1", "c") +
                   partition("/dev/mmcblk1p1", "c") + partition("/dev/sde1", "b"));
    m_platform.addDirectory("/mnt/hda1/WINDOWS");
    EXPECT_EQ("", discover());
    EXPECT_EQ((Commands{"/dev/hda1", "/dev/mmcblk1p1", "/dev/sde1"}), [&] {
        Commands devices;
        for (const SPARTITION_INFO* p = probe().partitionList(); p != nullptr; p = p->pNext) {
            devices.push_back(p->szDevice);
        }
        return devices;
    }());
    EXPECT_EQ(
        (Commands{"/mnt/hda1|C:|/dev/hda1", "/mnt/mmcblk1p1|D:|/dev/mmcblk1p1", "/mnt/sde1|E:|/dev/sde1"}),
        mappings());
    for (const std::string& command : m_constructionCommands) {
        EXPECT_EQ(std::string::npos, command.find("/dev/sdb")) << command;
        EXPECT_EQ(std::string::npos, command.find("/dev/sdc")) << command;
        EXPECT_EQ(std::string::npos, command.find("/dev/sdd")) << command;
        EXPECT_EQ(std::string::npos, command.find("loop0")) << command;
        EXPECT_EQ(std::string::npos, command.find("mmcblk0")) << command;
    }
}

// A disk whose facts cannot be read is never guessed fixed: its partitions are left out,
// with one line for the disk.
TEST_F(PartitionDiscoveryTest, ADiskWhoseFactsCannotBeReadIsLeftOutWithOneLine) {
    m_platform.addSymlink("/sys/block/sdb", sysblock::ataTarget("sdb"));
    m_platform.addDirectory("/sys/block/mmcblk0");
    listPartitions(partition("/dev/hda1", "c") + partition("/dev/sdb1", "b") + partition("/dev/sdb2", "7") +
                   partition("/dev/mmcblk0p1", "c"));
    EXPECT_EQ("CStorvane::readPartitionDump() sdb: its link into the device tree cannot be followed; its "
              "partitions are left out\n"
              "CStorvane::readPartitionDump() mmcblk0: its device/type cannot be read (No such file or "
              "directory); its partitions are left out\n",
              discover());
    EXPECT_EQ((Commands{"/mnt/hda1|/dev/hda1|/dev/hda1"}), mappings());
}

// A device text that names no disk of /sys/block (short texts, device-mapper names) is
// left out, with one line each.
TEST_F(PartitionDiscoveryTest, DeviceTextsOfNoKernelDiskAreLeftOut) {
    listPartitions("/d 1 2 3 b x\n/dev 1 2 3 b x\n/dev/mapper/media1 1 2 3 b x\n" +
                   partition("/dev/hda1", "b"));
    EXPECT_EQ("CStorvane::readPartitionDump() /d: the kernel lists no disk of it; left out\n"
              "CStorvane::readPartitionDump() /dev: the kernel lists no disk of it; left out\n"
              "CStorvane::readPartitionDump() /dev/mapper/media1: the kernel lists no disk of it; left out\n",
              discover());
    EXPECT_EQ((Commands{"/mnt/hda1|/dev/hda1|/dev/hda1"}), mappings());
}

// unmountPartitions drops the records of fixed partitions and unmounts only the FAT and
// NTFS ones; the disc's record stays.
TEST_F(PartitionDiscoveryTest, UnmountingKeepsTheDiscAndDropsFixedPartitions) {
    listPartitions(partition("/dev/hda1", "83") + partition("/dev/hda2", "7"));
    object().scanPartitions();
    // A disc is entered straight into the mapping list, as removable media are, without a mount
    // command or a drive name.
    object().addMountRecord(probe().mappingListHead(), "/dev/cdrom", "/mnt/cdrom", "iso9660", "ro", 0, 0);
    newCommands();

    EXPECT_EQ(0, object().unmountPartitions());
    // The Linux partition was never mounted, so its record goes without a command.
    EXPECT_EQ((Commands{"umount /dev/hda2", "rmdir /mnt/hda2"}), newCommands());
    EXPECT_EQ(Commands{"/mnt/cdrom||/dev/cdrom"}, mappings());
    for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
        EXPECT_STRNE("/mnt/hda2", r->szMountPoint);
    }
}

// A rebuild unmounts and mounts again; records of removable media stay ahead, and the
// path map keeps the drive names it had.
TEST_F(PartitionDiscoveryTest, ARebuildKeepsRemovableMediaFirst) {
    listPartitions(partition("/dev/hda1", "7") + partition("/dev/hda2", "b"));
    m_platform.addDirectory("/mnt/hda1/WINDOWS");
    object().scanPartitions();
    // The record is added at the tail, behind the two fixed partitions. It comes first after the
    // rescan because those two are dropped and added again behind it.
    object().addMountRecord(probe().mappingListHead(), "/dev/sdb1", "/mnt/usbb", "vfat", "rw-o utf8 ", 0, 0);
    // With the directory gone the second scan finds no system partition, so both fixed partitions
    // are now named by their devices.
    m_platform.remove("/mnt/hda1/WINDOWS");
    newCommands();

    testing::internal::CaptureStdout();
    EXPECT_EQ(0, object().scanPartitions());
    const std::string messages = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        (Commands{"/mnt/usbb||/dev/sdb1", "/mnt/hda1|/dev/hda1|/dev/hda1", "/mnt/hda2|/dev/hda2|/dev/hda2"}),
        mappings());
    const Commands commands = newCommands();
    // The list must be long enough before it is indexed. The old mounts have to be undone first,
    // hence umount and rmdir at the very start.
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ("umount /dev/hda1", commands[0]);
    EXPECT_EQ("rmdir /mnt/hda1", commands[1]);
    EXPECT_NE(std::string::npos,
              messages.find("The same Linux Partition - /mnt/hda1 has been already added!"));
    std::string linuxPath;
    // The path map refused the new entry for /mnt/hda1 and kept the old one. C: therefore still
    // resolves here although the mapping list no longer contains it, so the two can differ after a
    // rescan.
    EXPECT_EQ(0, object().windowsToLinuxPath("C:\\x", linuxPath));
    EXPECT_EQ("/mnt/hda1/x", linuxPath);
}

} // namespace
