// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStringLineReader.h"
#include "storvane/partitions/PartitionDumpParser.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

// Listings of today's partitioning tool (util-linux 2.38), captured from disk images
// made with sfdisk and listed with "fdisk -l" under the device names of the testbed.

namespace {

// An MBR disk with a boot mark, an extended partition with two logical ones, a disk named
// sda and a GPT disk.
const char kThreeDisks[] = R"(Disk /dev/hda: 200 MiB, 209715200 bytes, 409600 sectors
Units: sectors of 1 * 512 = 512 bytes
Sector size (logical/physical): 512 bytes / 512 bytes
I/O size (minimum/optimal): 512 bytes / 512 bytes
Disklabel type: dos
Disk identifier: 0x5eed0001

Device     Boot  Start    End Sectors Size Id Type
/dev/hda1  *      2048  83967   81920  40M  c W95 FAT32 (LBA)
/dev/hda2        83968 206847  122880  60M  7 HPFS/NTFS/exFAT
/dev/hda3       206848 268287   61440  30M 83 Linux
/dev/hda4       268288 409599  141312  69M  5 Extended
/dev/hda5       270336 311295   40960  20M  b W95 FAT32
/dev/hda6       313344 333823   20480  10M 82 Linux swap / Solaris


Disk /dev/sda: 64 MiB, 67108864 bytes, 131072 sectors
Units: sectors of 1 * 512 = 512 bytes
Sector size (logical/physical): 512 bytes / 512 bytes
I/O size (minimum/optimal): 512 bytes / 512 bytes
Disklabel type: dos
Disk identifier: 0x5eed0003

Device     Boot Start   End Sectors Size Id Type
/dev/sda1        2048 43007   40960  20M  7 HPFS/NTFS/exFAT
/dev/sda2       43008 83967   40960  20M 1c Hidden W95 FAT32 (LBA)


Disk /dev/hdb: 100 MiB, 104857600 bytes, 204800 sectors
Units: sectors of 1 * 512 = 512 bytes
Sector size (logical/physical): 512 bytes / 512 bytes
I/O size (minimum/optimal): 512 bytes / 512 bytes
Disklabel type: gpt
Disk identifier: 5EED0002-0000-4000-8000-000000000001

Device     Start    End Sectors Size Type
/dev/hdb1   2048  63487   61440  30M Microsoft basic data
/dev/hdb2  63488 124927   61440  30M Linux filesystem
)";

// No boot mark on a 3 TiB disk (sector numbers past the range of int), then a disk with
// 4096-byte sectors.
const char kLargeNumbersAndSectors[] = R"(Disk /dev/hdd: 3 TiB, 3298534883328 bytes, 6442450944 sectors
Units: sectors of 1 * 512 = 512 bytes
Sector size (logical/physical): 512 bytes / 512 bytes
I/O size (minimum/optimal): 512 bytes / 512 bytes
Disklabel type: dos
Disk identifier: 0x5eed0005

Device     Boot      Start        End    Sectors  Size Id Type
/dev/hdd1             2048 3774875647 3774873600  1.8T  7 HPFS/NTFS/exFAT
/dev/hdd2       3774875648 4294967295  520091648  248G 83 Linux


Disk /dev/hde: 64 MiB, 67108864 bytes, 16384 sectors
Units: sectors of 1 * 4096 = 4096 bytes
Sector size (logical/physical): 4096 bytes / 4096 bytes
I/O size (minimum/optimal): 4096 bytes / 4096 bytes
Disklabel type: dos
Disk identifier: 0x5eed0004

Device     Boot Start   End Sectors Size Id Type
/dev/hde1         256  5375    5120  20M  c W95 FAT32 (LBA)
)";

struct SExpected {
    const char* device;
    bool boot;
    int start;
    int end;
    int blocks;
    const char* id;
    const char* system;
};

std::vector<SPARTITION_INFO> parseDump(const std::string& text) {
    CStringLineReader reader(text);
    return parsePartitionDump(reader, SDA_LEFT_OUT);
}

void expectRecords(const std::vector<SExpected>& expected, const std::vector<SPARTITION_INFO>& records,
                   const char* name) {
    ASSERT_EQ(expected.size(), records.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        const SExpected& e = expected[i];
        const SPARTITION_INFO& r = records[i];
        EXPECT_STREQ(e.device, r.szDevice) << name;
        EXPECT_EQ(e.boot, r.bBoot) << name << " " << e.device;
        EXPECT_EQ(e.start, r.nStart) << name << " " << e.device;
        EXPECT_EQ(e.end, r.nEnd) << name << " " << e.device;
        EXPECT_EQ(e.blocks, r.nBlocks) << name << " " << e.device;
        EXPECT_STREQ(e.id, r.szId) << name << " " << e.device;
        EXPECT_STREQ(e.system, r.szSystem) << name << " " << e.device;
    }
}

TEST(PartitionDumpLayoutTest, ReadsTodaysLayoutByItsHeadings) {
    const struct {
        const char* name;
        const char* dump;
        std::vector<SExpected> records;
    } cases[] = {
        {"three disks",
         kThreeDisks,
         {{"/dev/hda1", true, 2048, 83967, 40960, "c", " W95 FAT32 (LBA)"},
          {"/dev/hda2", false, 83968, 206847, 61440, "7", " HPFS/NTFS/exFAT"},
          {"/dev/hda3", false, 206848, 268287, 30720, "83", " Linux"},
          {"/dev/hda4", false, 268288, 409599, 70656, "5", " Extended"},
          {"/dev/hda5", false, 270336, 311295, 20480, "b", " W95 FAT32"},
          {"/dev/hda6", false, 313344, 333823, 10240, "82", " Linux swap / Solaris"},
          // GPT: no Id column; discovery gives these their codes by their types' names.
          {"/dev/hdb1", false, 2048, 63487, 30720, "", " Microsoft basic data"},
          {"/dev/hdb2", false, 63488, 124927, 30720, "", " Linux filesystem"}}},
        {"large numbers and 4096-byte sectors",
         kLargeNumbersAndSectors,
         {{"/dev/hdd1", false, 2048, INT_MAX, 1887436800, "7", " HPFS/NTFS/exFAT"},
          {"/dev/hdd2", false, INT_MAX, INT_MAX, 260045824, "83", " Linux"},
          {"/dev/hde1", false, 256, 5375, 20480, "c", " W95 FAT32 (LBA)"}}},
    };
    for (const auto& c : cases) {
        expectRecords(c.records, parseDump(c.dump), c.name);
    }
}

// Each heading sets the layout of the lines below it. Lines before any heading, and lines
// under the older heading, follow the older column rules exactly.
TEST(PartitionDumpLayoutTest, TheHeadingDecidesHowTheLinesBelowItAreRead) {
    const std::string oldLine = "/dev/hdb1   *           1          65      522081+   7  HPFS/NTFS\n";
    const std::string todaysLine = "/dev/hda1  *      2048  83967   81920  40M  c W95 FAT32 (LBA)\n";
    const std::string oldHeading = "   Device Boot      Start         End      Blocks   Id  System\n";
    const std::string todaysHeading = "Device     Boot  Start    End Sectors Size Id Type\n";

    // Read by the older rules, today's Size column lands in the type code.
    const SExpected todaysByOldRules = {"/dev/hda1", true, 2048, 83967, 81920, "40", " c W95 FAT32 (LBA)"};
    const SExpected oldByOldRules = {"/dev/hdb1", true, 1, 65, 522081, "7", " HPFS/NTFS"};
    const SExpected todaysByHeadings = {"/dev/hda1", true, 2048, 83967, 40960, "c", " W95 FAT32 (LBA)"};

    const struct {
        const char* name;
        std::string dump;
        std::vector<SExpected> records;
    } cases[] = {
        {"no heading", todaysLine + oldLine, {todaysByOldRules, oldByOldRules}},
        {"older heading", oldHeading + todaysLine + oldLine, {todaysByOldRules, oldByOldRules}},
        {"older, then today's",
         oldHeading + oldLine + "\nDisk /dev/hda: 200 MiB\n" + todaysHeading + todaysLine,
         {oldByOldRules, todaysByHeadings}},
        {"today's, then older",
         todaysHeading + todaysLine + oldHeading + oldLine,
         {todaysByHeadings, oldByOldRules}},
        // Lines that only look like headings change nothing.
        {"not headings",
         todaysHeading + "Device Boot End Id Type\n  Start Device\n" + todaysLine,
         {todaysByHeadings}},
    };
    for (const auto& c : cases) {
        expectRecords(c.records, parseDump(c.dump), c.name);
    }

    // Under the older heading a line is read exactly as parsePartitionLine reads it.
    const std::string odd = "/dev/hdc3 1a 2 3 b x  \n";
    SPARTITION_INFO byLine;
    parsePartitionLine(odd.c_str(), byLine);
    expectRecords({{byLine.szDevice, byLine.bBoot, byLine.nStart, byLine.nEnd, byLine.nBlocks, byLine.szId,
                    byLine.szSystem}},
                  parseDump(oldHeading + odd), "older heading, odd line");
}

// A listing whose lines end in CR LF, headings included, gives the records of the same
// listing ending in LF, in both layouts: today's heading is known by its last word without
// the CR, and its Type column drops the CR with its trailing blanks (a GPT type is known by
// that name). The older System column takes the rest of the line, and whether a CR stays
// at its end is left open: no type is read from it.
TEST(PartitionDumpLayoutTest, PartitionLinesEndingInCrLfReadAsTheirLfLines) {
    const std::string older = "   Device Boot      Start         End      Blocks   Id  System\n"
                              "/dev/hda1   *           1         765     6144831    c  W95 FAT32 (LBA)\n"
                              "/dev/hda2             766        4865    32933250    7  HPFS/NTFS\n";
    const struct {
        const char* name;
        std::string dump;
        bool systemMayKeepCr;
    } cases[] = {{"today's", kThreeDisks, false}, {"older", older, true}};
    for (const auto& c : cases) {
        std::string crlf;
        for (size_t start = 0; start < c.dump.size();) {
            const size_t end = c.dump.find('\n', start);
            const std::string line = c.dump.substr(start, end - start);
            crlf += line + "\r\n";
            start = end == std::string::npos ? c.dump.size() : end + 1;
        }
        std::vector<SPARTITION_INFO> records = parseDump(crlf);
        for (SPARTITION_INFO& r : records) {
            const size_t length = std::strlen(r.szSystem);
            if (c.systemMayKeepCr && length > 0 && r.szSystem[length - 1] == '\r') {
                r.szSystem[length - 1] = '\0';
            }
        }
        std::vector<SExpected> expected;
        const std::vector<SPARTITION_INFO> lf = parseDump(c.dump);
        for (const SPARTITION_INFO& r : lf) {
            expected.push_back({r.szDevice, r.bBoot, r.nStart, r.nEnd, r.nBlocks, r.szId, r.szSystem});
        }
        ASSERT_FALSE(expected.empty()) << c.name;
        expectRecords(expected, records, c.name);
    }
}

// Overlong words and lines, stray bytes and missing columns under today's heading: texts
// are cut to their fields, numbers saturate, nothing is read past the line.
TEST(PartitionDumpLayoutTest, HostileLinesUnderTodaysHeadingAreCutToTheirFields) {
    const std::string heading = "Device     Boot  Start    End Sectors Size Id Type\n";
    const std::string longDevice = "/dev/" + std::string(300, 'x');
    std::string binary = "/dev/hd\x01\xff  *  \x80\x39 2 3 4 7 \x7f\xfe";
    binary += '\0';
    binary += "/dev/after-nul 1 2 3 4 7 x\n";
    const std::vector<SPARTITION_INFO> records = parseDump(
        heading + "/dev/hda1 * 1 2 99999999999999999999999 1M abcdef " + std::string(500, 'T') + "\n" +
        longDevice + " 1 2 3 4 7 x\n" + binary + "/dev/short\n" + "/dev/hdb7 x\t1 2 3 4 c\tname \t \n");
    ASSERT_EQ(5u, records.size());

    EXPECT_EQ(INT_MAX, records[0].nBlocks);
    EXPECT_STREQ("ab", records[0].szId);
    EXPECT_EQ(99u, std::strlen(records[0].szSystem));
    EXPECT_EQ(' ', records[0].szSystem[0]);
    EXPECT_EQ('T', records[0].szSystem[98]);

    // A long line comes in pieces of 255 characters; only the first begins with "/".
    EXPECT_EQ(99u, std::strlen(records[1].szDevice));
    EXPECT_EQ(0, std::strncmp(longDevice.c_str(), records[1].szDevice, 99));
    EXPECT_STREQ("", records[1].szId);

    EXPECT_STREQ("/dev/hd\x01\xff", records[2].szDevice);
    EXPECT_TRUE(records[2].bBoot);
    EXPECT_EQ(9, records[2].nStart);
    EXPECT_STREQ("7", records[2].szId);
    EXPECT_STREQ(" \x7f\xfe", records[2].szSystem);

    EXPECT_STREQ("/dev/short", records[3].szDevice);
    EXPECT_EQ(0, records[3].nStart);
    EXPECT_STREQ("", records[3].szSystem);

    // A word other than the mark in the Boot place is the Start column; tabs separate too.
    EXPECT_STREQ("/dev/hdb7", records[4].szDevice);
    EXPECT_FALSE(records[4].bBoot);
    EXPECT_EQ(0, records[4].nStart);
    EXPECT_EQ(1, records[4].nEnd);
    EXPECT_STREQ("4", records[4].szId);
    EXPECT_STREQ(" c\tname", records[4].szSystem);
}

class PartitionDumpLayoutDiscoveryTest : public PartitionFixture {};

// Under today's layout the FAT and NTFS partitions mount and get their names; the Linux
// partitions are listed; extended and swap partitions, and the sda disk, are left alone.
// The GPT disk's partitions count as their types: the basic data one as the FAT16 it holds.
TEST_F(PartitionDumpLayoutDiscoveryTest, TodaysListingMountsTheFatAndNtfsPartitions) {
    m_platform.onCommand("fdisk -l", CFakePlatform::SCommandResult{0, kThreeDisks});
    sysblock::addFixedDisksOf(m_platform, kThreeDisks);
    m_platform.addDirectory("/mnt/hda2/WINDOWS");
    m_platform.setFileSystem("/dev/hdb1", "vfat", "FAT16");

    // Construction runs discovery.
    object();

    EXPECT_EQ(
        (std::vector<std::string>{"/mnt/hda1|/dev/hda1|/dev/hda1", "/mnt/hda2|C:|/dev/hda2", "||/dev/hda3",
                                  "/mnt/hda5|D:|/dev/hda5", "/mnt/hdb1|E:|/dev/hdb1", "||/dev/hdb2"}),
        mappings());
    std::vector<std::string> mounts;
    for (const std::string& command : m_constructionCommands) {
        if (command.compare(0, 6, "mount ") == 0) {
            mounts.push_back(command);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1",
                                        "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2",
                                        "mount -o utf8 -o nosuid,nodev -o ro /dev/hda5 /mnt/hda5",
                                        "mount -o utf8 -o nosuid,nodev -o ro /dev/hdb1 /mnt/hdb1"}),
              mounts);
}

} // namespace
