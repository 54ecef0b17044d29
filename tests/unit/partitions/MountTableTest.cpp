// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/partitions/PartitionFixture.h"

namespace {

// Exercises the linked lists of mount records: filling one from /etc/mtab, and adding and removing
// single records. Adding and removing take a pointer to the list's head, so the same two methods
// serve the mount table list and the drive mapping list and can change the head itself. A new read
// of the table replaces the mount table list only if it succeeds.
class MountTableTest : public PartitionFixture {
protected:
    std::vector<std::string> mountPoints(SMOUNT_INFO* head) {
        std::vector<std::string> texts;
        for (const SMOUNT_INFO* r = head; r != nullptr; r = r->pNext) {
            texts.push_back(r->szMountPoint);
        }
        return texts;
    }

    const std::string m_sTable = "/dev/hda1 /mnt/hda1 vfat ro,utf8 0 0\n"
                                 "proc /proc proc rw 0 0\n"
                                 "/dev/hdb1 /mnt/hdb1 ntfs ro 0 0\n";
};

TEST_F(MountTableTest, ReadingReplacesTheList) {
    m_platform.addFile("/etc/mtab", m_sTable);
    EXPECT_EQ(0, object().readMountTable());
    // The second read must not append to the first: three records are expected, not six.
    EXPECT_EQ(0, object().readMountTable());
    EXPECT_EQ((std::vector<std::string>{"/mnt/hda1", "/proc", "/mnt/hdb1"}),
              mountPoints(probe().mountList()));
}

TEST_F(MountTableTest, AFailedReadKeepsTheRecordsAddedSince) {
    m_platform.addFile("/etc/mtab", m_sTable);
    object().readMountTable();
    object().addMountRecord(probe().mountListHead(), "/dev/cdrom", "/mnt/cdrom", "iso9660", "ro", 0, 0);
    // With the table gone the read returns -1 before it touches the list, so both the records read
    // earlier and the one added by hand survive.
    m_platform.remove("/etc/mtab");
    EXPECT_EQ(-1, object().readMountTable());
    EXPECT_EQ((std::vector<std::string>{"/mnt/hda1", "/proc", "/mnt/hdb1", "/mnt/cdrom"}),
              mountPoints(probe().mountList()));
}

TEST_F(MountTableTest, RecordsAreAddedAtTheTailAndRemovedFromTheHeadOn) {
    SMOUNT_INFO** list = probe().mappingListHead();
    // Removing from an empty list is allowed and returns 1, the same answer as for a mount point
    // that is not found.
    EXPECT_EQ(1, object().removeMountRecord(list, "/a"));
    EXPECT_EQ(0, object().addMountRecord(list, "/dev/a", "/a", "vfat", "ro", 1, 2));
    ASSERT_NE(nullptr, *list);
    EXPECT_STREQ("/dev/a", (*list)->szDevice);
    EXPECT_STREQ("", (*list)->szDriveName);
    EXPECT_EQ(1, (*list)->nDump);
    EXPECT_EQ(2, (*list)->nPass);
    object().addMountRecord(list, "/dev/b", "/b", "", "", 0, 0);
    // Mount points need not be unique. With /a, /b and /a in the list, the removal below takes the
    // first /a, which was the head, and leaves /dev/a2.
    object().addMountRecord(list, "/dev/a2", "/a", "", "", 0, 0);

    EXPECT_EQ(0, object().removeMountRecord(list, "/a"));
    EXPECT_EQ((std::vector<std::string>{"/b", "/a"}), mountPoints(*list));
    EXPECT_STREQ("/dev/a2", (*list)->pNext->szDevice);
    // The mount point has to match exactly: other letter case or a trailing slash finds nothing.
    EXPECT_EQ(1, object().removeMountRecord(list, "/A"));
    EXPECT_EQ(1, object().removeMountRecord(list, "/a/"));
    EXPECT_EQ(0, object().removeMountRecord(list, "/a"));
    EXPECT_EQ(0, object().removeMountRecord(list, "/b"));
    // Removing the last record must set the head back to null, or the next walk would start at a
    // freed node.
    EXPECT_EQ(nullptr, *list);
}

TEST_F(MountTableTest, OverlongTextsAreCutToTheirFields) {
    const std::string longText(1000, 'x');
    SMOUNT_INFO** list = probe().mountListHead();
    // All four texts are longer than their fields; 99 characters of each are kept.
    object().addMountRecord(list, longText, longText, longText, longText, 0, 0);
    EXPECT_EQ(std::string(99, 'x'), (*list)->szDevice);
    EXPECT_EQ(std::string(99, 'x'), (*list)->szMountPoint);
    EXPECT_EQ(std::string(99, 'x'), (*list)->szFsType);
    EXPECT_EQ(std::string(99, 'x'), (*list)->szOptions);
}

} // namespace
