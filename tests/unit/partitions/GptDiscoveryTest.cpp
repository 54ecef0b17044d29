// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/partitions/PartitionFixture.h"

namespace {

using Texts = std::vector<std::string>;

// A disk as PCs with Windows 11 ship: NVMe, GPT, the system on the third partition.
const char kWindows11Disk[] =
    "Disk /dev/nvme0n1: 64 GiB, 68719476736 bytes, 134217728 sectors\n"
    "Disk model: QEMU NVMe Ctrl\n"
    "Units: sectors of 1 * 512 = 512 bytes\n"
    "Sector size (logical/physical): 512 bytes / 512 bytes\n"
    "I/O size (minimum/optimal): 512 bytes / 512 bytes\n"
    "Disklabel type: gpt\n"
    "Disk identifier: D4590774-67D9-024B-A8D7-2EF22DD678AB\n"
    "\n"
    "Device              Start       End  Sectors  Size Type\n"
    "/dev/nvme0n1p1       2048    206847   204800  100M EFI System\n"
    "/dev/nvme0n1p2     206848    239615    32768   16M Microsoft reserved\n"
    "/dev/nvme0n1p3     239616  84125695 83886080   40G Microsoft basic data\n"
    "/dev/nvme0n1p4   84125696  86222847  2097152    1G Windows recovery environment\n"
    "/dev/nvme0n1p5   86222848 126068735 39845888   19G Microsoft basic data\n"
    "/dev/nvme0n1p6  126068736 134215679  8146944  3.9G Microsoft basic data\n";

// These tests follow one path: a canned partition listing goes into the fake platform, discovery
// reads it, and the checks look at the partition list, the drive mappings, the printed messages
// and the commands run.
class GptDiscoveryTest : public PartitionFixture {
protected:
    // Call this before anything makes the object, since construction already runs discovery. The
    // listing alone is not enough: a partition whose disk the kernel does not list as fixed is
    // dropped, so the disks are added from the same text.
    void listDump(const std::string& dump) {
        m_platform.onCommand("fdisk -l", CFakePlatform::SCommandResult{0, dump});
        sysblock::addFixedDisksOf(m_platform, dump);
    }

    // The partition list as "device id" texts.
    Texts partitionCodes() {
        // A partition without an id keeps the space after its device, as in "/dev/nvme0n1p2 ", so
        // the expected texts tell a recorded but left out partition from one missing from the
        // list.
        Texts texts;
        for (const SPARTITION_INFO* p = probe().partitionList(); p != nullptr; p = p->pNext) {
            texts.push_back(std::string(p->szDevice) + " " + p->szId);
        }
        return texts;
    }
};

TEST_F(GptDiscoveryTest, AWindows11DiskShowsItsDrives) {
    listDump(kWindows11Disk);
    // Partitions 3, 5 and 6 share the listing type "Microsoft basic data", which does not tell
    // NTFS from FAT, so each needs a file system here; without one, discovery would print a line
    // and leave the partition out.
    m_platform.setFileSystem("/dev/nvme0n1p3", "ntfs");
    m_platform.setFileSystem("/dev/nvme0n1p5", "ntfs");
    m_platform.setFileSystem("/dev/nvme0n1p6", "exfat");
    // This directory makes partition 3 the system partition and so C:. Lettering starts there,
    // which gives D: to partition 5 and E: to partition 6.
    m_platform.addDirectory("/mnt/nvme0n1p3/Windows/System32");

    // Reserved and recovery partitions are known types, so they go unmounted without a message,
    // unlike the unknown types further down.
    EXPECT_EQ("", discover());
    EXPECT_EQ((Texts{"/dev/nvme0n1p1 ef", "/dev/nvme0n1p2 ", "/dev/nvme0n1p3 7", "/dev/nvme0n1p4 27",
                     "/dev/nvme0n1p5 7", "/dev/nvme0n1p6 7"}),
              partitionCodes());
    // The EFI system partition mounts as an MBR ef partition does and, before the Windows
    // partition, keeps its device as its name; reserved and recovery are absent.
    EXPECT_EQ((Texts{"/mnt/nvme0n1p1|/dev/nvme0n1p1|/dev/nvme0n1p1", "/mnt/nvme0n1p3|C:|/dev/nvme0n1p3",
                     "/mnt/nvme0n1p5|D:|/dev/nvme0n1p5", "/mnt/nvme0n1p6|E:|/dev/nvme0n1p6"}),
              mappings());
    // The dump is removed before the first mount, and each mount point is created just before its
    // mount. Both NTFS and exFAT go through ufsd, while the EFI partition is mounted without a
    // type. Partitions 2 and 4 cause no command at all.
    EXPECT_EQ(
        (Texts{"fdisk -l > " + std::string(kDumpPath), "rm " + std::string(kDumpPath), "mkdir /mnt/nvme0n1p1",
               "mount -o utf8 -o nosuid,nodev -o ro /dev/nvme0n1p1 /mnt/nvme0n1p1", "mkdir /mnt/nvme0n1p3",
               "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/nvme0n1p3 /mnt/nvme0n1p3",
               "mkdir /mnt/nvme0n1p5",
               "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/nvme0n1p5 /mnt/nvme0n1p5",
               "mkdir /mnt/nvme0n1p6",
               "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/nvme0n1p6 /mnt/nvme0n1p6"}),
        m_constructionCommands);

    std::string path;
    // The drive E: is replaced by the mount point of partition 6 and the backslashes turn into
    // slashes; the call after it takes the opposite way through C:.
    EXPECT_EQ(0, object().windowsToLinuxPath("E:\\Films\\a.mkv", path));
    EXPECT_EQ("/mnt/nvme0n1p6/Films/a.mkv", path);
    EXPECT_EQ(0, object().linuxToWindowsPath("/mnt/nvme0n1p3/Users", path));
    EXPECT_EQ("C:\\Users", path);
}

// What a basic data partition counts as, by what its file system probe gives, and the one
// line printed for a partition left out.
TEST_F(GptDiscoveryTest, ABasicDataPartitionCountsAsTheFileSystemItHolds) {
    // An empty szCode marks a partition that is left out. Null and empty szType are different
    // cases: with null the probe itself fails, with an empty text it succeeds but recognises
    // nothing, and each has its own message.
    const struct {
        const char* szType; // null: the partition cannot be read
        const char* szVersion;
        const char* szCode;
        const char* szMessage;
    } cases[] = {
        {"vfat", "FAT32", "c", ""},
        {"vfat", "FAT16", "e", ""},
        {"vfat", "FAT12", "e", ""},
        {"ntfs", "", "7", ""},
        {"exfat", "1.0", "7", ""},
        {"ext4", "1.0", "",
         "CStorvane::readPartitionDump() /dev/sdb1: it holds ext4, not FAT, exFAT or NTFS; left out\n"},
        {"", "", "",
         "CStorvane::readPartitionDump() /dev/sdb1: it holds no file system that can be recognised; left "
         "out\n"},
        {nullptr, "", "",
         "CStorvane::readPartitionDump() /dev/sdb1: its file system cannot be read (No such file or "
         "directory); "
         "left out\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szType != nullptr ? std::string(c.szType) + " " + c.szVersion : "unreadable");
        CFakePlatform platform;
        // The scope is declared before the object, so the object is destroyed first and its
        // closing unmounts still reach this case's platform. A new platform for each case also
        // keeps file systems and commands from carrying over.
        CPlatformScope scope(platform);
        // Discovery writes the listing into this directory; if it is absent, reading the dump
        // fails and the partition list stays empty.
        platform.addDirectory(kDumpDirectory);
        // The disk is sdb because disks named sda are left out unless a host setting says
        // otherwise.
        sysblock::addAtaDisk(platform, "sdb");
        platform.onCommand("fdisk -l",
                           CFakePlatform::SCommandResult{
                               0, "Disklabel type: gpt\n\n"
                                  "Device     Start      End  Sectors  Size Type\n"
                                  "/dev/sdb1   2048 16777182 16775135    8G Microsoft basic data\n"});
        if (c.szType != nullptr) {
            platform.setFileSystem("/dev/sdb1", c.szType, c.szVersion);
        }
        // Capturing has to start before the constructor, which is where discovery prints its line.
        testing::internal::CaptureStdout();
        CStorvane object;
        EXPECT_EQ(c.szMessage, testing::internal::GetCapturedStdout());
        const SPARTITION_INFO* partition = CStorvaneProbe(object).partitionList();
        // Even a left out partition stays in the list, only with an empty id. The assertion ends
        // the test before a null pointer could be dereferenced below.
        ASSERT_NE(nullptr, partition);
        EXPECT_STREQ(c.szCode, partition->szId);
        std::string driveName;
        // A left out partition has no mapping, so the lookup answers 1; a mounted one answers 0.
        EXPECT_EQ(c.szCode[0] != '\0' ? 0 : 1, object.findDriveName("/mnt/sdb1", driveName));
    }
}

// Type names are matched as English text: "Linux filesystem" becomes 83, but its German form is
// unknown. That is why the listing has to run in the C locale.
TEST_F(GptDiscoveryTest, TypesOutsideTheTableAreLeftOutWithOneLineEach) {
    listDump("Disk /dev/hda: 20 GiB, 21474836480 bytes, 41943040 sectors\n"
             "Disklabel type: gpt\n\n"
             "Device       Start      End  Sectors  Size Type\n"
             "/dev/hda1     2048     4095     2048    1M BIOS boot\n"
             "/dev/hda2     4096  2101247  2097152    1G Linux swap\n"
             "/dev/hda3  2101248 41940991 39839744   19G Linux filesystem\n"
             "/dev/hda4 41940992 41943006       15  7.5K Linux-Dateisystem\n");
    EXPECT_EQ(
        "CStorvane::readPartitionDump() /dev/hda1: its partition type \"BIOS boot\" is not one the library "
        "knows; left out\n"
        "CStorvane::readPartitionDump() /dev/hda4: its partition type \"Linux-Dateisystem\" is not one the "
        "library knows; left out\n",
        discover());
    EXPECT_EQ((Texts{"/dev/hda1 ", "/dev/hda2 82", "/dev/hda3 83", "/dev/hda4 "}), partitionCodes());
    // The Linux partition is mapped by device only, with no mount point and no drive name. Swap is
    // a known type, so it prints nothing, yet it gets no mapping either.
    EXPECT_EQ((Texts{"||/dev/hda3"}), mappings());
}

// MBR disks beside a GPT disk read exactly as before: their partitions are never probed.
TEST_F(GptDiscoveryTest, MbrDisksBesideItAreNotProbed) {
    // No file system is set for /dev/hda1. Were it probed, the probe would fail and print a line,
    // so the empty output expected below is what shows that it was not.
    listDump(std::string("Disk /dev/hda: 40.0 GB, 40020664320 bytes\n"
                         "   Device Boot      Start         End      Blocks   Id  System\n") +
             partition("/dev/hda1", "7", true) + "\n" + kWindows11Disk);
    m_platform.addDirectory("/mnt/hda1/WINDOWS");
    m_platform.setFileSystem("/dev/nvme0n1p3", "ntfs");
    m_platform.setFileSystem("/dev/nvme0n1p5", "ntfs");
    m_platform.setFileSystem("/dev/nvme0n1p6", "vfat", "FAT32");

    EXPECT_EQ("", discover());
    // Letters run on across disks in listing order. Windows is on hda1 here, so the EFI partition
    // comes after C: and takes D:, whereas in the first test it came before Windows and kept its
    // device name.
    EXPECT_EQ((Texts{"/mnt/hda1|C:|/dev/hda1", "/mnt/nvme0n1p1|D:|/dev/nvme0n1p1",
                     "/mnt/nvme0n1p3|E:|/dev/nvme0n1p3", "/mnt/nvme0n1p5|F:|/dev/nvme0n1p5",
                     "/mnt/nvme0n1p6|G:|/dev/nvme0n1p6"}),
              mappings());
}

// Windows since Vista names its directory "Windows"; any letter case counts, but only for
// a directory, and the four older names still come first.
TEST_F(GptDiscoveryTest, TheWindowsDirectoryCountsInAnyLetterCase) {
    // The rows with bSystem false each miss by one thing: a file instead of a directory, a longer
    // name, or a mere beginning of the name.
    const struct {
        const char* szEntry;
        bool bDirectory;
        bool bSystem;
    } cases[] = {
        {"/Windows", true, true},   {"/wINDOWS", true, true},      {"/WinNT", true, true},
        {"/Windows", false, false}, {"/Windows.old", true, false}, {"/Win", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szEntry) + (c.bDirectory ? " directory" : " file"));
        CFakePlatform platform;
        CPlatformScope scope(platform);
        platform.addDirectory(kDumpDirectory);
        platform.onCommand("fdisk -l", CFakePlatform::SCommandResult{0, partition("/dev/hda1", "7")});
        sysblock::addNamedFixedDisk(platform, "hda");
        // This file is present in every case and does not make a system partition by itself, as
        // the rows that expect the device name show.
        platform.addFile("/mnt/hda1/pagefile.sys", "");
        if (c.bDirectory) {
            platform.addDirectory(std::string("/mnt/hda1") + c.szEntry);
        } else {
            platform.addFile(std::string("/mnt/hda1") + c.szEntry, "");
        }
        CStorvane object;
        std::string driveName;
        // The partition mounts in every case, so the lookup always succeeds; only the name
        // differs. Without a Windows directory no lettering starts and the device stands in for
        // the letter.
        EXPECT_EQ(0, object.findDriveName("/mnt/hda1", driveName));
        EXPECT_EQ(c.bSystem ? "C:" : "/dev/hda1", driveName);
    }
}

} // namespace
