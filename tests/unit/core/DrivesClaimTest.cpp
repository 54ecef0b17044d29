// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/partitions/PartitionFixture.h"

#include <algorithm>
#include <cerrno>

namespace {

using Commands = std::vector<std::string>;

class DrivesClaimTest : public PartitionFixture {};

// The media application (process 4321) holds the drives and has mounted a partition and
// the disc; an object of this process must neither mount nor unmount anything.
TEST_F(DrivesClaimTest, AnObjectOfAnotherProcessLeavesTheHoldersMountsAlone) {
    listPartitions(partition("/dev/hda1", "b"));
    m_platform.addFile("/etc/mtab",
                       "/dev/hda1 /mnt/hda1 vfat ro 0 0\n/dev/cdrom /mnt/cdrom iso9660 ro 0 0\n");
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

// With no disc of the holder's mounted, an object of another process must not mount the
// disc itself: the drive is the holder's.
TEST_F(DrivesClaimTest, AnObjectOfAnotherProcessMountsNoDiscOfItsOwn) {
    listPartitions(partition("/dev/hda1", "b"));
    m_platform.attachCdromDrive("/dev/cdrom", m_drive);
    m_platform.addFile("/etc/mtab", "/dev/hda1 /mnt/hda1 vfat ro 0 0\n");
    m_platform.setLockHolder("/run/storvane.lock", 4321);

    EXPECT_EQ(CDrivesClaim::kRefusedStatus, object().mountCDRom());
    EXPECT_EQ(0, probe().cdromRefCount());
    for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
        EXPECT_STRNE("/mnt/cdrom", r->szMountPoint);
    }
    EXPECT_EQ(0, object().unmountCDRom());
    m_pObject.reset();

    EXPECT_EQ(Commands{}, m_constructionCommands);
    EXPECT_EQ(Commands{}, newCommands());
    EXPECT_TRUE(m_drive.lockDoorCalls().empty());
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

// What the object does for each way the lock can fail: only a lock it cannot make at all
// leaves it working as without a lock; a file it may not write (with no holder found) or
// a path it may not use leaves the drives alone, with one message that says why.
TEST_F(DrivesClaimTest, ALockThatCannotBeTakenHoldsTheDrivesOnlyWhenNoneCanBeMade) {
    listPartitions(partition("/dev/hda1", "b"));
    const struct {
        int nResult;
        int nError;
        int nHolder;
        const char* szMessage;
    } cases[] = {
        {CPlatform::kLockNotMade, ENOENT, 0, "storvane: cannot lock /run/storvane.lock (No such file"},
        {CPlatform::kLockNotWritable, EACCES, CDrivesClaim::kNoHolder,
         "storvane: this process may not write the drives lock /run/storvane.lock (Permission denied)"},
        {CPlatform::kLockForeign, 0, CDrivesClaim::kNoHolder,
         "storvane: /run/storvane.lock is not a regular file of root's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nResult);
        m_platform.setLockRefusal("/run/storvane.lock", c.nResult, c.nError);
        testing::internal::CaptureStderr();
        auto other = std::make_unique<CStorvane>();
        const std::string message = testing::internal::GetCapturedStderr();
        const std::vector<std::string> commands = newCommands();
        EXPECT_EQ(c.nHolder, other->getDrivesHolder());
        EXPECT_EQ(0u, message.find(c.szMessage)) << message;
        EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << message;
        if (c.nHolder == 0) {
            EXPECT_NE(Commands{}, commands);
        } else {
            EXPECT_EQ(Commands{}, commands);
            EXPECT_EQ(256, other->mountUsbDevice(1));
        }
        other.reset();
        const std::vector<std::string> destruction = newCommands();
        if (c.nHolder != 0) {
            EXPECT_EQ(Commands{}, destruction);
        }
    }
}

} // namespace
