// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/partitions/PartitionFixture.h"

namespace {

using Commands = std::vector<std::string>;

// Drives the mounting and unmounting of one fixed partition directly and checks three results: the
// return value, the shell commands issued and the records left in the mount table list. The
// partition's type code selects the mount command and the file system text that is recorded, and
// an environment variable read at mount time decides whether the partition is writable. The list
// is shared by the calls on one object, so a test that mounts repeatedly has to remove its record
// in between. The commands are read through newCommands, which hands over those issued since it
// was last called.
class FixedPartitionMountingTest : public PartitionFixture {
protected:
    // The mount table list as "device mount point type|options" texts.
    std::vector<std::string> mounts() {
        std::vector<std::string> texts;
        for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
            texts.push_back(std::string(r->szDevice) + " " + r->szMountPoint + " " + r->szFsType + "|" +
                            r->szOptions);
        }
        return texts;
    }
};

TEST_F(FixedPartitionMountingTest, TheTypeCodeChoosesTheDriver) {
    struct SCase {
        const char* id;
        const char* command;
        const char* type;
    };
    const SCase cases[] = {
        {"7", "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "ntfs "},
        {"17", "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "ntfs "},
        {"75", "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "ntfs "},
        {"b", "mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "vfat"},
        {"c", "mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "vfat"},
        {"6", "mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "vfat"},
        {"e", "mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "vfat"},
        {"16", "mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "vfat"},
        {"1c", "mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "vfat"},
        {"1e", "mount -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1", "vfat"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(0, object().mountPartition("/dev/hda1", "/mnt/hda1", c.id));
        EXPECT_EQ((Commands{"mkdir /mnt/hda1", c.command}), newCommands()) << c.id;
        EXPECT_EQ(Commands{std::string("/dev/hda1 /mnt/hda1 ") + c.type + "|-o utf8 "}, mounts()) << c.id;
        EXPECT_EQ(0, object().removeMountRecord(probe().mountListHead(), "/mnt/hda1"));
    }
}

TEST_F(FixedPartitionMountingTest, OnlyThePartitionNamedByZentrovaIsWritable) {
    object().mountPartition("/dev/hdb1", "/mnt/hdb1", "b");
    m_platform.setEnvironment("zentrova", "/dev/hdb1");
    object().mountPartition("/dev/hdb1", "/mnt/hdb1", "b");
    object().mountPartition("/dev/hdb10", "/mnt/hdb10", "7");
    m_platform.setEnvironment("zentrova", "");
    object().mountPartition("/dev/hdb1", "/mnt/hdb1", "b");
    EXPECT_EQ(
        (Commands{"mkdir /mnt/hdb1", "mount -o utf8 -o nosuid,nodev -o ro /dev/hdb1 /mnt/hdb1",
                  "mkdir /mnt/hdb1", "mount -o utf8 -o nosuid,nodev /dev/hdb1 /mnt/hdb1", "mkdir /mnt/hdb10",
                  "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hdb10 /mnt/hdb10", "mkdir /mnt/hdb1",
                  "mount -o utf8 -o nosuid,nodev -o ro /dev/hdb1 /mnt/hdb1"}),
        newCommands());
}

TEST_F(FixedPartitionMountingTest, AFailedMountRemovesItsDirectoryAndRecordsNothing) {
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    EXPECT_EQ(32 << 8, object().mountPartition("/dev/hda1", "/mnt/hda1", "7"));
    EXPECT_EQ((Commands{"mkdir /mnt/hda1", "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1",
                        "rmdir /mnt/hda1"}),
              newCommands());
    EXPECT_TRUE(mounts().empty());
}

// ufsd's own lines name no partition and say nothing of one that holds something else (a
// BitLocker volume on an MBR disk): after its mount fails, the partition is read and one
// line tells why, as without ufsd. A FAT mount's failure is mount's to tell, as before.
TEST_F(FixedPartitionMountingTest, APartitionThatUfsdRefusesIsToldInOneLine) {
    const struct {
        const char* device;
        const char* type; // what the partition holds; null: it cannot be read
        const char* typeId;
        const char* line;
    } cases[] = {
        {"/dev/hda1", "BitLocker", "7", "/dev/hda1: it holds BitLocker, not NTFS or exFAT"},
        {"/dev/hda2", "ntfs", "7", "/dev/hda2: its NTFS file system does not mount"},
        {"/dev/hda3", "exfat", "7", "/dev/hda3: its exFAT file system does not mount"},
        {"/dev/hda4", "", "17", "/dev/hda4: it holds no file system that can be recognised"},
        {"/dev/hda5", nullptr, "7", "/dev/hda5: its file system cannot be read (No such file or directory)"},
        {"/dev/hda6", "vfat", "b", nullptr},
    };
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    object();
    for (const auto& c : cases) {
        if (c.type != nullptr) {
            m_platform.setFileSystem(c.device, c.type);
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(32 << 8, object().mountPartition(c.device, "/mnt/x", c.typeId)) << c.device;
        EXPECT_EQ(
            c.line == nullptr ? "" : "CStorvane::mountPartition() " + std::string(c.line) + "; not mounted\n",
            testing::internal::GetCapturedStdout());
    }
    EXPECT_TRUE(mounts().empty());

    // A mount that ufsd says it made but the kernel does not show has had its line.
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{0, ""});
    m_platform.kernelMounts().leaveUnlisted("/dev/hda1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(32 << 8, object().mountPartition("/dev/hda1", "/mnt/hda1", "7"));
    EXPECT_EQ("CStorvane::mountPartition() /dev/hda1: the kernel does not show it mounted on /mnt/hda1; not "
              "mounted\n",
              testing::internal::GetCapturedStdout());
}

// The mode recorded is the kernel's: the one partition mounted writable that comes up
// read-only (an NTFS volume that Windows left hibernated: the driver falls back and
// succeeds) is told in one line and recorded with the read-only option; one asked
// read-only needs no word. A mount the kernel does not show is a failure: no record, no
// directory.
TEST_F(FixedPartitionMountingTest, TheKernelHasTheLastWordOnAMount) {
    object();
    newCommands();
    m_platform.setEnvironment("zentrova", "/dev/hdb1");
    m_platform.kernelMounts().forceReadOnly("/dev/hdb1");
    m_platform.kernelMounts().forceReadOnly("/dev/hda1");
    m_platform.kernelMounts().leaveUnlisted("/dev/hda5");
    m_platform.addFile("/sys/class/block/hdb1/ro", "0\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, object().mountPartition("/dev/hdb1", "/mnt/hdb1", "7"));
    EXPECT_EQ(0, object().mountPartition("/dev/hda1", "/mnt/hda1", "b"));
    EXPECT_EQ(32 << 8, object().mountPartition("/dev/hda5", "/mnt/hda5", "b"));
    EXPECT_EQ("CStorvane::mountPartition() /dev/hdb1: mounted read-only\n"
              "CStorvane::mountPartition() /dev/hda5: the kernel does not show it mounted on /mnt/hda5; not "
              "mounted\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ((Commands{"/dev/hdb1 /mnt/hdb1 ntfs |-o utf8 -o ro ", "/dev/hda1 /mnt/hda1 vfat|-o utf8 "}),
              mounts());
    const Commands commands = newCommands();
    EXPECT_EQ("rmdir /mnt/hda5", commands.back());
}

TEST_F(FixedPartitionMountingTest, UnmountingByDeviceRemovesTheRecordOnlyOnSuccess) {
    object().mountPartition("/dev/hda1", "/mnt/hda1", "b");
    // This record is not a node of the object's list, so the removal further down has to find the
    // listed record by its text, not by its address.
    SMOUNT_INFO record;
    std::snprintf(record.szDevice, sizeof record.szDevice, "/dev/hda1");
    std::snprintf(record.szMountPoint, sizeof record.szMountPoint, "/mnt/hda1");
    newCommands();

    m_platform.onCommand("umount", CFakePlatform::SCommandResult{16 << 8, ""});
    EXPECT_EQ(16 << 8, object().unmountPartition(&record, record.szMountPoint));
    // The directory removal is tried even though umount failed, but the record stays, so the mount
    // is still known and a second try can succeed.
    EXPECT_EQ((Commands{"umount /dev/hda1", "rmdir /mnt/hda1"}), newCommands());
    EXPECT_EQ(1u, mounts().size());

    m_platform.onCommand("umount", CFakePlatform::SCommandResult{0, ""});
    EXPECT_EQ(0, object().unmountPartition(&record, record.szMountPoint));
    EXPECT_TRUE(mounts().empty());
}

TEST_F(FixedPartitionMountingTest, TheCharsetOptionIsAlwaysUtf8) {
    EXPECT_STREQ("-o utf8 ", object().getMountCharsetOption());
    // The setting is in place before the second object is built, so a value read during
    // construction would show as well.
    fakehost::g_regInts["LinZentrova_PREFLANG"] = 2;
    CStorvane other;
    EXPECT_STREQ("-o utf8 ", other.getMountCharsetOption());
}

} // namespace
