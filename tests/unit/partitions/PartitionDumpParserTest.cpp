// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/PartitionDumpParser.h"
#include "storvane/core/CStringLineReader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks how fdisk-style text becomes partition records, at two levels. Single lines go through
// parse(), which hands the text to parsePartitionLine as a C string and returns the filled record,
// so whatever follows a NUL is not seen there. Whole listings go through a CStringLineReader into
// parsePartitionDump, which also decides which lines yield records. The tests share no state: each
// builds its own text and compares the resulting fields.
SPARTITION_INFO parse(const std::string& line) {
    SPARTITION_INFO record;
    parsePartitionLine(line.c_str(), record);
    return record;
}

TEST(PartitionDumpParserTest, ReadsTheColumnsOfAPartitionLine) {
    struct SCase {
        const char* line;
        const char* device;
        bool boot;
        int start;
        int end;
        int blocks;
        const char* id;
        const char* system;
    };
    // The system text starts after one separator following the id, so "7  HPFS/NTFS" with two
    // blanks keeps a leading space while "b x" gives "x". The line break is dropped. In "1a", the
    // start is 1 * 10 + (97 - 48) = 59; in "1\xff" it is 10 + (-1 - 48) = -39.
    const SCase cases[] = {
        {"/dev/hda1   *           1          65      522081    7  HPFS/NTFS\n", "/dev/hda1", true, 1, 65,
         522081, "7", " HPFS/NTFS"},
        {"/dev/hda2              66         243     1429785    f  W95 Ext'd (LBA)\n", "/dev/hda2", false, 66,
         243, 1429785, "f", " W95 Ext'd (LBA)"},
        {"/dev/hda5             244        1000     6080571+  83  Linux\n", "/dev/hda5", false, 244, 1000,
         6080571, "83", " Linux"},
        {"/dev/hdb1               1        4865    39078081   1c  Hidden W95 FAT32 (LBA)", "/dev/hdb1", false,
         1, 4865, 39078081, "1c", " Hidden W95 FAT32 (LBA)"},
        // Missing columns stay empty or 0.
        {"/dev/hdc1\n", "/dev/hdc1", false, 0, 0, 0, "", ""},
        {"/dev/hdc2    *\n", "/dev/hdc2", true, 0, 0, 0, "", ""},
        // Any character of Start and End counts as a digit, by its code.
        {"/dev/hdc3 1a 2 3 b x", "/dev/hdc3", false, 10 + ('a' - '0'), 2, 3, "b", "x"},
        // A byte of 128 or more counts with its signed value; Blocks ignores it.
        {"/dev/hdc4 1\xff 2\x80 3\xff b x", "/dev/hdc4", false, 10 + (-1 - '0'), 20 + (-128 - '0'), 3, "b",
         "x"},
    };
    for (const SCase& c : cases) {
        const SPARTITION_INFO r = parse(c.line);
        EXPECT_STREQ(c.device, r.szDevice) << c.line;
        EXPECT_EQ(c.boot, r.bBoot) << c.line;
        EXPECT_EQ(c.start, r.nStart) << c.line;
        EXPECT_EQ(c.end, r.nEnd) << c.line;
        EXPECT_EQ(c.blocks, r.nBlocks) << c.line;
        EXPECT_STREQ(c.id, r.szId) << c.line;
        EXPECT_STREQ(c.system, r.szSystem) << c.line;
    }
}

TEST(PartitionDumpParserTest, KeepsPartitionLinesInOrderAndDropsEverythingElse) {
    CStringLineReader dump("\n"
                           "Disk /dev/hda: 40.0 GB, 40020664320 bytes\n"
                           "255 heads, 63 sectors/track, 4865 cylinders\n"
                           "\n"
                           "   Device Boot      Start         End      Blocks   Id  System\n"
                           "/dev/hda1   *           1         765     6144831    c  W95 FAT32 (LBA)\n"
                           "/dev/hda2             766        4865    32933250    7  HPFS/NTFS\n"
                           "\n"
                           "Disk /dev/sda: 8 GB\n"
                           "/dev/sda1               1        1000     8000000    b  W95 FAT32\n"
                           "/dev/sda5               1        1000     8000000   83  Linux\n"
                           "/dev/hdb1               1        4865    39078081    b  W95 FAT32");
    // Five lines begin with "/dev/", but SDA_LEFT_OUT drops the two of sda, leaving three. The
    // hdb1 line has no line break at its end and must still be kept.
    const std::vector<SPARTITION_INFO> records = parsePartitionDump(dump, SDA_LEFT_OUT);
    // Asserted rather than expected, because the lines below index into the vector.
    ASSERT_EQ(3u, records.size());
    EXPECT_STREQ("/dev/hda1", records[0].szDevice);
    EXPECT_STREQ("/dev/hda2", records[1].szDevice);
    EXPECT_STREQ("/dev/hdb1", records[2].szDevice);
    EXPECT_STREQ("b", records[2].szId);

    CStringLineReader headingsOnly(
        "Disk /dev/hda: 40.0 GB\n\n   Device Boot      Start         End      Blocks   Id  System\n");
    EXPECT_TRUE(parsePartitionDump(headingsOnly, SDA_LEFT_OUT).empty());
}

// Overlong texts are cut to their fields; long lines come in pieces of 255 characters,
// and a piece that begins with "/" counts as a line of its own.
TEST(PartitionDumpParserTest, HostileTextNeverOverflowsAField) {
    const std::string longDevice = "/dev/" + std::string(300, 'x');
    // The device is 305 characters long and the id six. The rest of each cut word must be skipped,
    // or it would spill into the next column and shift the id and system text.
    const SPARTITION_INFO r = parse(longDevice + " 1 2 3 abcdef " + std::string(500, 'S'));
    EXPECT_EQ(99u, std::strlen(r.szDevice));
    EXPECT_EQ(0, std::strncmp(r.szDevice, longDevice.c_str(), 99));
    EXPECT_STREQ("ab", r.szId);
    EXPECT_EQ(99u, std::strlen(r.szSystem));

    // Twenty digits exceed an int. The number read is not checked, only that the columns after it
    // still land in their places.
    const SPARTITION_INFO huge = parse("/dev/hda1 99999999999999999999 2 3 7 x");
    EXPECT_STREQ("7", huge.szId);

    std::string binary = "/dev/hd\x01\xff\x80 1 2 3 7 \x7f\xfe";
    // Appended as a single character, since appending a literal would stop at the NUL.
    binary += '\0';
    binary += "/dev/after-nul 1 2 3 7 x\n";
    // The 255 slashes fill exactly one piece, so "/dev/tail" opens the next and becomes a second
    // record. The text behind the NUL belongs to the third line and adds no record.
    CStringLineReader reader(std::string(255, '/') + "/dev/tail 1 2 3 7 x\n" + binary);
    const std::vector<SPARTITION_INFO> records = parsePartitionDump(reader, SDA_LEFT_OUT);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(99u, std::strlen(records[0].szDevice));
    EXPECT_STREQ("/dev/tail", records[1].szDevice);
    EXPECT_STREQ("/dev/hd\x01\xff\x80", records[2].szDevice);
}

} // namespace
