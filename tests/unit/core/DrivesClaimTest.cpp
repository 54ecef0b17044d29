// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/partitions/PartitionFixture.h"

namespace {

using Commands = std::vector<std::string>;

class DrivesClaimTest : public PartitionFixture {};

// The media application (process 4321) holds the drives and has mounted a partition and
// the disc; an object of this process must neither mount nor unmount anything.
TEST_F(DrivesClaimTest, AnObjectOfAnotherProcessLeavesTheHoldersMountsAlone) {
    listPartitions(partition("/dev/hda1", "b"));
    m_platform.addFile("/etc/mtab", "/dev/hda1 /mnt/hda1 vfat ro 0 0\n/dev/cdrom /mnt/cdrom iso9660 ro 0 0\n");
    m_platform.setLockHolder("/run/storvane.lock", 4321);

    EXPECT_EQ(4321, object().getDrivesHolder());
    std::vector<std::string> mountPaths;
    std::vector<std::string> driveNames;
    EXPECT_EQ(1, object().getPartitionMappingTable(mountPaths, driveNames));
    EXPECT_EQ(1, object().scanPartitions());
    EXPECT_EQ(256, object().mountPartition("/dev/hda1", "/mnt/hda1", "b"));
    SMOUNT_INFO record = {};
    std::snprintf(record.szDevice, sizeof record.szDevice, "/dev/hda1");
    EXPECT_EQ(256, object().unmountPartition(&record, "/mnt/hda1"));
    // The holder's disc may be read; giving it back leaves it mounted.
    EXPECT_EQ(0, object().mountCDRom());
    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_EQ(256, object().mountUsbDevice(1));
    EXPECT_EQ(256, object().unmountUsbDevice(1));
    m_pObject.reset();

    EXPECT_EQ(Commands{}, m_constructionCommands);
    EXPECT_EQ(Commands{}, newCommands());
    EXPECT_EQ(4321, m_platform.lockHolder("/run/storvane.lock"));
}

TEST_F(DrivesClaimTest, TheProcessHoldsTheDrivesWhileAnyOfItsObjectsLives) {
    const std::string lockFile = "/tmp/drives.lock";
    m_platform.setEnvironment("STORVANE_LOCK_FILE", lockFile);

    EXPECT_EQ(0, object().getDrivesHolder());
    EXPECT_EQ(CFakePlatform::kOwnProcessId, m_platform.lockHolder(lockFile));
    auto second = std::make_unique<CStorvane>();
    EXPECT_EQ(0, second->getDrivesHolder());
    m_pObject.reset();
    EXPECT_EQ(CFakePlatform::kOwnProcessId, m_platform.lockHolder(lockFile));
    second.reset();
    EXPECT_EQ(0, m_platform.lockHolder(lockFile));

    // Once the other process has gone, a new object takes the drives.
    m_platform.setLockHolder(lockFile, 4321);
    EXPECT_EQ(4321, std::make_unique<CStorvane>()->getDrivesHolder());
    m_platform.setLockHolder(lockFile, 0);
    EXPECT_EQ(0, std::make_unique<CStorvane>()->getDrivesHolder());
    EXPECT_EQ(0, m_platform.lockHolder(lockFile));
}

} // namespace
