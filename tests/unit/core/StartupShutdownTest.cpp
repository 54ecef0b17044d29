// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/SysBlock.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <algorithm>

namespace {

using Commands = std::vector<std::string>;

// Checks the shell commands an object runs while it is constructed and destroyed, and how long the
// shared instance lives. The fake machine has to be set up before object() is called, because
// construction looks at the disks and mount points present at that moment. Its commands are kept
// apart in m_constructionCommands, while newCommands() hands over those run since it was last
// asked. Destruction is brought about by m_pObject.reset().
class StartupShutdownTest : public PartitionFixture {
protected:
    StartupShutdownTest() {
        m_platform.attachCdromDrive("/dev/cdrom", m_drive);
        // The table already lists /mnt/hda1, so a test that reads it after construction finds the
        // mount without the fake having to rewrite the file.
        m_platform.addFile("/etc/mtab", "/dev/hdx1 / ext3 rw 0 0\n/dev/hda1 /mnt/hda1 vfat ro 0 0\n");
        listPartitions(partition("/dev/hda1", "b") + partition("/dev/hda2", "83"));
    }

    std::vector<std::string> mountPoints() {
        std::vector<std::string> texts;
        for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
            texts.push_back(r->szMountPoint);
        }
        return texts;
    }
};

TEST_F(StartupShutdownTest, ConstructionMountsThePartitionsThenReadsTheMountTable) {
    object();
    ASSERT_GE(m_constructionCommands.size(), 2u);
    // rfind with position 0 can match only at the very start, so 0 means "begins with" and the
    // output path after it stays open.
    EXPECT_EQ(0u, m_constructionCommands[0].rfind("fdisk -l > ", 0));
    EXPECT_EQ((Commands{"/mnt/hda1|/dev/hda1|/dev/hda1", "||/dev/hda2"}), mappings());
    // The mount table list is the file's, which by now lists the new mount.
    EXPECT_EQ((Commands{"/", "/mnt/hda1"}), mountPoints());
    EXPECT_NE(nullptr, probe().pathMap());
}

// The stale sd... mount points go first, and rmdir runs only when /mnt has one: given the
// pattern alone it would say that /mnt/sd* does not exist.
TEST_F(StartupShutdownTest, ConstructionRemovesStaleSdMountPointsOnlyWhenThereAreAny) {
    const struct {
        const char* what;
        std::vector<std::string> entries; // directories of /mnt
        bool removes;
    } cases[] = {
        {"a stale partition mount point", {"hda1", "sdb1"}, true},
        {"a stale whole-disk mount point", {"sdc"}, true},
        {"only other mount points", {"hda1", "usbb", "cdrom", "xsd"}, false},
        {"an empty /mnt", {}, false},
    };
    for (const auto& c : cases) {
        for (const std::string& entry : c.entries) {
            m_platform.addDirectory("/mnt/" + entry);
        }
        // The old object has to go first: its unmount commands are then dropped by newCommands(),
        // and object() constructs anew against the current /mnt.
        m_pObject.reset();
        newCommands();
        object();
        ASSERT_FALSE(m_constructionCommands.empty()) << c.what;
        EXPECT_EQ(c.removes, m_constructionCommands[0] == "rmdir /mnt/sd*") << c.what;
        // Together with the check before it, this asks for exactly one rmdir, in first place. With
        // hda1 and sdb1 the count is 1; with xsd, which has sd only further in, it is 0.
        EXPECT_EQ(c.removes ? 1 : 0,
                  std::count(m_constructionCommands.begin(), m_constructionCommands.end(), "rmdir /mnt/sd*"))
            << c.what;
        // Without this, sdc of the second case would still be in /mnt when the third expects no
        // rmdir.
        for (const std::string& entry : c.entries) {
            m_platform.remove("/mnt/" + entry);
        }
    }
    m_platform.remove("/mnt");
    m_pObject.reset();
    newCommands();
    object();
    EXPECT_EQ(0u, m_constructionCommands[0].rfind("fdisk -l > ", 0)) << "no /mnt";
}

TEST_F(StartupShutdownTest, WithoutPartitionsConstructionCompletesWithEmptyLists) {
    listPartitions("");
    object();
    EXPECT_EQ(nullptr, probe().mappingList());
    EXPECT_EQ(nullptr, probe().partitionList());
}

TEST_F(StartupShutdownTest, DestructionUnmountsUsbDisksTheDiscAndThePartitionsInThatOrder) {
    sysblock::addUsbDisk(m_platform, "sdb");
    sysblock::addUsbDisk(m_platform, "sdc");
    object().scanUsbDevices();
    // Index 1 is sdb, whose mount point is /mnt/usbb.
    object().mountUsbDevice(1);
    sysblock::removeDisk(m_platform, "sdc");
    object().scanUsbDevices(); // sdc left: its slot is absent and not unmounted again
    object().mountCDRom();
    // Drops the commands of the scans and mounts, so that only those of destruction are compared.
    newCommands();

    m_pObject.reset();
    EXPECT_EQ((Commands{"umount /mnt/usbb &> /dev/null", "rmdir /mnt/usbb &> /dev/null", "umount /dev/cdrom",
                        "umount /dev/hda1", "rmdir /mnt/hda1"}),
              newCommands());
    // The list covers the whole test: mounting the disc made no door call, and its release made a
    // single one, with 0 to unlock.
    EXPECT_EQ(std::vector<long>{0}, m_drive.lockDoorCalls());
}

TEST_F(StartupShutdownTest, DestructionWithNothingRemovableRunsNoRemovableCommand) {
    listPartitions(partition("/dev/hda2", "83"));
    object();
    m_pObject.reset();
    EXPECT_TRUE(newCommands().empty());
}

TEST_F(StartupShutdownTest, TheSharedInstanceLivesAsLongAsItIsReferenced) {
    EXPECT_EQ(0, CStorvane::releaseInstance());
    CStorvane* first = CStorvane::getInstance();
    EXPECT_EQ(first, CStorvane::getInstance());
    EXPECT_EQ(2, CStorvaneProbe::sharedReferences());
    // The result is 0 whether or not references remain, so the probe has to tell: two references
    // drop to one here and the instance stays.
    EXPECT_EQ(0, CStorvane::releaseInstance());
    EXPECT_EQ(first, CStorvaneProbe::sharedInstance());
    EXPECT_EQ(0, CStorvane::releaseInstance());
    EXPECT_EQ(nullptr, CStorvaneProbe::sharedInstance());
    // One release too many leaves the count at 0 instead of taking it below.
    EXPECT_EQ(0, CStorvane::releaseInstance());
    EXPECT_EQ(0, CStorvaneProbe::sharedReferences());

    newCommands();
    CStorvane::getInstance();
    const Commands again = newCommands();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(0u, again[0].rfind("fdisk -l > ", 0));
    EXPECT_EQ(1, CStorvaneProbe::sharedReferences());
    // Gives back the last reference, so that the static instance does not outlive this test's
    // platform.
    CStorvane::releaseInstance();
}

} // namespace
