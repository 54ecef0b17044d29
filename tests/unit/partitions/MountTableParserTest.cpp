// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/MountTableParser.h"
#include "storvane/core/CStringLineReader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Parses mount table text into a vector of records, without a platform or a library object. The
// line reader hands out the text in pieces of at most 255 characters and each piece becomes one
// record, so a longer line gives several. Within a piece the columns are split at blanks and cut
// to their fields.
TEST(MountTableParserTest, ReadsSixColumnsOfEveryLine) {
    CStringLineReader table("/dev/hda1 /mnt/hda1 vfat ro,utf8 0 0\n"
                            "/dev/hdb1 /mnt/My\\040Disk ntfs rw 1 2 extra columns 9 9\n"
                            "  leading   spaces\n"
                            "\n"
                            "/dev/x /y t o 1x2 3");
    const std::vector<SMOUNT_INFO> records = parseMountTable(table);
    ASSERT_EQ(5u, records.size());

    EXPECT_STREQ("/dev/hda1", records[0].szDevice);
    EXPECT_STREQ("/mnt/hda1", records[0].szMountPoint);
    EXPECT_STREQ("vfat", records[0].szFsType);
    EXPECT_STREQ("ro,utf8", records[0].szOptions);
    EXPECT_EQ(0, records[0].nDump);
    EXPECT_EQ(0, records[0].nPass);
    EXPECT_STREQ("", records[0].szDriveName);

    // The escape for a blank stays as the four characters \040; the parser does not decode it.
    EXPECT_STREQ("/mnt/My\\040Disk", records[1].szMountPoint);
    EXPECT_EQ(1, records[1].nDump);
    EXPECT_EQ(2, records[1].nPass);

    // A line that begins with spaces: the first space ends nothing.
    EXPECT_STREQ("leading", records[2].szDevice);
    EXPECT_STREQ("spaces", records[2].szMountPoint);

    // An empty line still yields a record, with empty texts, so five lines give five records.
    EXPECT_STREQ("", records[3].szDevice);
    // Characters that are not digits are skipped within a number: 1x2 reads as 12.
    EXPECT_EQ(12, records[4].nDump);
    EXPECT_EQ(3, records[4].nPass);
}

TEST(MountTableParserTest, LongLinesAreCutIntoFieldsAndPieces) {
    CStringLineReader table(std::string(600, 'd') + " " + std::string(150, 'm') + "\n");
    const std::vector<SMOUNT_INFO> records = parseMountTable(table);
    // 600 + 1 + 150 + newline characters come in pieces of at most 255.
    ASSERT_EQ(3u, records.size());
    for (const SMOUNT_INFO& record : records) {
        EXPECT_LE(std::strlen(record.szDevice), 99u);
        EXPECT_LE(std::strlen(record.szMountPoint), 99u);
    }
    // The 752 characters come as 255, 255 and 242. The first two pieces are all d and are cut to
    // 99; the third holds the remaining 600 - 510 = 90, then the blank and the second column.
    EXPECT_EQ(std::string(99, 'd'), records[0].szDevice);
    EXPECT_EQ(std::string(90, 'd'), records[2].szDevice);
    EXPECT_EQ(std::string(99, 'm'), records[2].szMountPoint);
}

} // namespace
