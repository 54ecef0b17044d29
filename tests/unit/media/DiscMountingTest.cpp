// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/CPathMapProbe.h"
#include "tests/unit/partitions/PartitionFixture.h"

namespace {

using Commands = std::vector<std::string>;
// The trailing space is part of the text, since commands are compared whole. Where the output is
// captured, the redirection follows straight after it.
const char kMount[] = "mount -t iso9660 -o utf8 -o nosuid,nodev -o ro /dev/cdrom /mnt/cdrom ";
const char kMountUdf[] = "mount -t udf -o utf8 -o nosuid,nodev -o ro /dev/cdrom /mnt/cdrom ";
// The unmount names the device and not the mount point, even when the record for /mnt/cdrom holds
// another device such as /dev/hdc.
const char kUnmount[] = "umount /dev/cdrom";

// Gives each test a fake drive on /dev/cdrom that records its door-lock calls, and a system where
// one partition is known and no disc is mounted. Tests change mtab, the command answers or the
// drive, then compare three things: the commands run, the reference count and what publishedIn()
// finds.
class DiscMountingTest : public PartitionFixture {
protected:
    DiscMountingTest() {
        m_platform.attachCdromDrive("/dev/cdrom", m_drive);
        // Only the directory is there at the start; the lock file inside it gets its "0" from
        // mountCDRom().
        m_platform.addDirectory("/proc/sys/dev/cdrom");
        // No line for /mnt/cdrom, so a first mountCDRom() has to run a mount command unless a test
        // replaces this table.
        m_platform.addFile("/etc/mtab", "/dev/hda1 / ext3 rw 0 0\n");
        listPartitions(partition("/dev/hda1", "83"));
    }

    // Where the disc is published: mount table, mapping list, path map.
    std::string publishedIn() {
        // Each place adds its own piece in a fixed order, so one comparison shows both where the
        // disc is recorded and where it is not. An empty drive name leaves "mappings(/dev/cdrom|)
        // ", and a disc recorded nowhere gives "".
        std::string where;
        for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
            if (std::string(r->szMountPoint) == "/mnt/cdrom") {
                where += std::string("mounts(") + r->szDevice + " " + r->szFsType + " " + r->szOptions + ") ";
            }
        }
        for (const SMOUNT_INFO* r = probe().mappingList(); r != nullptr; r = r->pNext) {
            if (std::string(r->szMountPoint) == "/mnt/cdrom") {
                where += std::string("mappings(") + r->szDevice + "|" + r->szDriveName + ") ";
            }
        }
        // There may be no path map; that counts as the disc not being published there.
        if (probe().pathMap() != nullptr) {
            for (const auto& mapping : CPathMapProbe::driveMappings(*probe().pathMap())) {
                if (mapping.first == "/mnt/cdrom") {
                    where += "pathmap(" + mapping.second + ")";
                }
            }
        }
        return where;
    }
};

TEST_F(DiscMountingTest, TheLastReferenceUnmountsAndWithdrawsEverything) {
    object().scanPartitions();
    // Drops the commands of the scan, so that the next call returns only those of the mounts.
    newCommands();
    EXPECT_EQ(0, object().mountCDRom());
    EXPECT_EQ(0, object().mountCDRom());
    // Two mounts but one command: the second call finds the disc recorded and only raises the
    // count from 1 to 2.
    EXPECT_EQ(Commands{kMount}, newCommands());
    EXPECT_EQ("0", m_platform.fileContent("/proc/sys/dev/cdrom/lock"));
    EXPECT_EQ("mounts(/dev/cdrom iso9660 ro) mappings(/dev/cdrom|) pathmap()", publishedIn());
    EXPECT_EQ(2, probe().cdromRefCount());

    // Takes the count from 2 to 1. The disc is still in use, so neither the unmount nor the tray
    // unlock may happen yet.
    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_TRUE(newCommands().empty());
    EXPECT_TRUE(m_drive.lockDoorCalls().empty());

    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_EQ(Commands{kUnmount}, newCommands());
    EXPECT_EQ("", publishedIn());
    // The single call with 0 unlocks the door, and only the release that reached a count of 0
    // makes it.
    EXPECT_EQ(std::vector<long>{0}, m_drive.lockDoorCalls());
    EXPECT_EQ(0, m_platform.openDeviceCount());
}

TEST_F(DiscMountingTest, MountingWithAnEmptyMappingListRunsDiscoveryFirst) {
    // The object is built while the listing is empty, so its mapping list starts empty; the
    // partition appears only afterwards.
    listPartitions("");
    object();
    listPartitions(partition("/dev/hda1", "83"));
    // Construction's empty answer no longer holds.
    m_platform.advanceClock(CEmptyDiscovery::kBoundMicroseconds);
    EXPECT_EQ(0, object().mountCDRom());
    const Commands commands = newCommands();
    ASSERT_EQ(3u, commands.size());
    EXPECT_EQ(kMount, commands[0]);
    // rfind with position 0 matches only at the start, so this accepts any fdisk -l command
    // whatever arguments follow.
    EXPECT_EQ(0u, commands[1].rfind("fdisk -l", 0));
    std::vector<std::string> paths, names;
    object().getPartitionMappingTable(paths, names);
    // The order matters: the partition's entry from discovery stands first and the disc's is
    // appended after it. Recording the disc before discovery would not give this table.
    EXPECT_EQ((std::vector<std::string>{"", "/mnt/cdrom"}), paths);
    EXPECT_EQ((std::vector<std::string>{"", ""}), names);
}

TEST_F(DiscMountingTest, ADiscMountedByAnotherPartyIsTakenAsItIs) {
    // The near miss /mnt/cdrom2 comes first on the same device, so the search has to pass over it
    // and go on to the second line.
    m_platform.addFile("/etc/mtab",
                       "/dev/hdc /mnt/cdrom2 iso9660 ro 0 0\n/dev/hdc /mnt/cdrom iso9660 ro 0 0\n");
    EXPECT_EQ(0, object().mountCDRom());
    EXPECT_TRUE(newCommands().empty());
    EXPECT_EQ(1, probe().cdromRefCount());
    // Taking over a foreign mount adds a mount record alone here, with no mapping and no path map
    // entry.
    EXPECT_EQ("mounts(/dev/hdc iso9660 ro) ", publishedIn());

    // Released to 0, it is unmounted as if the object had mounted it.
    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_EQ(Commands{kUnmount}, newCommands());
}

TEST_F(DiscMountingTest, OnlyTheExactMountPointCountsAsTheDisc) {
    // One mount point is a character longer than /mnt/cdrom and one a character shorter, so a
    // prefix comparison in either direction would take a wrong line for the disc and skip the
    // mount.
    m_platform.addFile("/etc/mtab",
                       "/dev/hdc /mnt/cdrom2 iso9660 ro 0 0\n/dev/hdd /mnt/cdro iso9660 ro 0 0\n");
    EXPECT_EQ(0, object().mountCDRom());
    EXPECT_EQ(kMount, newCommands().at(0));
}

// A disc without ISO 9660 (Blu-ray, many DVDs, a disc Windows burned like a stick) is
// mounted as UDF, read-only, with the ISO 9660 disc's records and reference count.
TEST_F(DiscMountingTest, ADiscWithoutIso9660MountsAsUdf) {
    object().scanPartitions();
    newCommands();
    // A wait status keeps the exit code in its high byte: exit code 32 is 32 << 8, or 8192. The
    // UDF command has no answer set and so succeeds.
    m_platform.onCommand("mount -t iso9660", CFakePlatform::SCommandResult{32 << 8, ""});
    EXPECT_EQ(0, object().mountCDRom());
    EXPECT_EQ(0, object().mountCDRom());
    // Both commands come from the first call. The second finds the UDF record and tries neither
    // type again.
    EXPECT_EQ((Commands{kMount, kMountUdf}), newCommands());
    EXPECT_EQ("mounts(/dev/cdrom udf ro) mappings(/dev/cdrom|) pathmap()", publishedIn());
    EXPECT_EQ(2, probe().cdromRefCount());
    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_EQ(Commands{kUnmount}, newCommands());
    EXPECT_EQ("", publishedIn());
}

// Every UDF disc fails the ISO 9660 attempt, so what mount says goes to a file of the
// library's under /run and reaches the host only for a disc that is neither: the ISO 9660
// mount's reason, then the UDF mount's when it says something else. The file goes after.
TEST_F(DiscMountingTest, WhatMountSaysReachesTheHostOnlyForADiscThatIsNeither) {
    const std::string capture = " &> /run/storvane-disc-mount.txt";
    // substr(1) drops the leading space of the redirection because the mount command already ends
    // in one; two spaces would fail the comparison.
    const std::string isoCaptured = kMount + capture.substr(1);
    const std::string udfCaptured = kMountUdf + capture.substr(1);
    const std::string removal = "rm -f /run/storvane-disc-mount.txt";
    const std::string wrongType =
        "mount: /mnt/cdrom: wrong fs type, bad option, bad superblock on /dev/sr0\n";
    const struct {
        const char* what;
        CFakePlatform::SCommandResult iso, udf;
        int status;
        Commands commands;
        std::string shown;
        const char* published;
    } cases[] = {
        {"an ISO 9660 disc",
         {0, "mount: a note of a mount that worked\n"},
         {0, ""},
         0,
         {isoCaptured, removal},
         "",
         "mounts(/dev/cdrom iso9660 ro) "},
        {"a UDF disc",
         {32 << 8, wrongType},
         {0, ""},
         0,
         {isoCaptured, udfCaptured, removal},
         "",
         "mounts(/dev/cdrom udf ro) "},
        {"a disc that is neither",
         {32 << 8, wrongType},
         {32 << 8, wrongType},
         32 << 8,
         {isoCaptured, udfCaptured, removal},
         wrongType,
         ""},
        {"a kernel without UDF",
         {32 << 8, wrongType},
         {32 << 8, "mount: unknown filesystem type 'udf'.\n"},
         32 << 8,
         {isoCaptured, udfCaptured, removal},
         wrongType + "mount: unknown filesystem type 'udf'.\n",
         ""},
    };
    // Capturing depends on this directory: the tests without it see the plain mount commands and
    // no removal.
    m_platform.addDirectory("/run");
    object();
    for (const auto& c : cases) {
        m_platform.onCommand("mount -t iso9660", c.iso);
        m_platform.onCommand("mount -t udf", c.udf);
        // Discards what the previous case ran, including its unmount, before this case is
        // measured.
        newCommands();
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.status, object().mountCDRom()) << c.what;
        EXPECT_EQ(c.shown, testing::internal::GetCapturedStderr()) << c.what;
        EXPECT_EQ(c.commands, newCommands()) << c.what;
        // Compares only as many characters as expected, so mapping and path map pieces after the
        // mount record do not matter.
        EXPECT_EQ(c.published, publishedIn().substr(0, std::string(c.published).size())) << c.what;
        // All cases share one object. Without this release the next case would find the disc
        // recorded and run no mount at all.
        if (c.status == 0) {
            EXPECT_EQ(0, object().unmountCDRom()) << c.what;
        }
    }
}

// On a kernel with nosymfollow, a disc's symbolic links (Rock Ridge) are not followed,
// whichever file system it mounts as.
TEST_F(DiscMountingTest, OnAKernelWithNoSymFollowTheDiscFollowsNoLink) {
    // The kernel release decides the option: the tests that set no such file expect the same
    // commands without nosymfollow.
    m_platform.addFile("/proc/sys/kernel/osrelease", "6.1.0-28-686\n");
    m_platform.onCommand("mount -t iso9660", CFakePlatform::SCommandResult{32 << 8, ""});
    object().scanPartitions();
    newCommands();
    EXPECT_EQ(0, object().mountCDRom());
    EXPECT_EQ((Commands{"mount -t iso9660 -o utf8 -o nosuid,nodev,nosymfollow -o ro /dev/cdrom /mnt/cdrom ",
                        "mount -t udf -o utf8 -o nosuid,nodev,nosymfollow -o ro /dev/cdrom /mnt/cdrom "}),
              newCommands());
    EXPECT_EQ("mounts(/dev/cdrom udf ro) mappings(/dev/cdrom|) pathmap()", publishedIn());
}

// A disc that is neither (an audio CD, a blank disc) gives the ISO 9660 mount's status.
TEST_F(DiscMountingTest, AFailedMountTakesNoReference) {
    m_platform.onCommand("mount", CFakePlatform::SCommandResult{32 << 8, ""});
    // The two types fail with different codes, 32 and 2, so the result shows whose status is
    // returned: 8192 and not 512.
    m_platform.onCommand("mount -t udf", CFakePlatform::SCommandResult{2 << 8, ""});
    EXPECT_EQ(32 << 8, object().mountCDRom());
    EXPECT_EQ(32 << 8, object().mountCDRom());
    // A failure is not remembered, so the second call tries both types afresh.
    EXPECT_EQ((Commands{kMount, kMountUdf, kMount, kMountUdf}), newCommands());
    EXPECT_EQ(0, probe().cdromRefCount());
    EXPECT_EQ("", publishedIn());
}

// A mount tool that succeeds without the kernel showing the disc mounted has failed: the
// UDF mount is tried, and with neither shown nothing is referenced or published.
TEST_F(DiscMountingTest, ADiscTheKernelDoesNotShowMountedIsNotMounted) {
    object();
    // The mount commands still report success; only the kernel's own list leaves the disc out.
    m_platform.kernelMounts().leaveUnlisted("/dev/cdrom");
    testing::internal::CaptureStdout();
    // Neither command returned this status: both gave 0, and mountCDRom() itself turns the missing
    // mount into a failure.
    EXPECT_EQ(32 << 8, object().mountCDRom());
    EXPECT_EQ(
        "CStorvane::mountCDRom() /dev/cdrom: the kernel does not show it mounted on /mnt/cdrom; not mounted\n"
        "CStorvane::mountCDRom() /dev/cdrom: the kernel does not show it mounted on /mnt/cdrom; not "
        "mounted\n",
        testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, probe().cdromRefCount());
    EXPECT_EQ("", publishedIn());
}

TEST_F(DiscMountingTest, ReleasingWithNothingMountedOnlyUnlocksTheTray) {
    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_TRUE(newCommands().empty());
    EXPECT_EQ(std::vector<long>{0}, m_drive.lockDoorCalls());
    // The count stops at 0 and does not fall to -1, which would make a later mount and release
    // miscount.
    EXPECT_EQ(0, probe().cdromRefCount());
}

TEST_F(DiscMountingTest, AFailedUnmountWithTheTrayClosedKeepsTheDiscMounted) {
    object().scanPartitions();
    object().mountCDRom();
    m_platform.onCommand("umount", CFakePlatform::SCommandResult{16 << 8, ""});
    newCommands();

    EXPECT_EQ(16 << 8, object().unmountCDRom());
    // The reference is given up although umount failed, while the records and the door lock stay
    // as they were.
    EXPECT_EQ(0, probe().cdromRefCount());
    EXPECT_EQ("mounts(/dev/cdrom iso9660 ro) mappings(/dev/cdrom|) pathmap()", publishedIn());
    EXPECT_TRUE(m_drive.lockDoorCalls().empty());

    // The next mount finds the record; the next release tries again.
    EXPECT_EQ(0, object().mountCDRom());
    // This list covers the failed release and the mount after it. Its one umount belongs to the
    // release, so the mount ran nothing.
    EXPECT_EQ(Commands{kUnmount}, newCommands());
    m_platform.onCommand("umount", CFakePlatform::SCommandResult{0, ""});
    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_EQ(Commands{kUnmount}, newCommands());
    EXPECT_EQ("", publishedIn());
}

TEST_F(DiscMountingTest, AFailedUnmountWithTheTrayOpenWithdrawsTheDiscAllTheSame) {
    object().scanPartitions();
    object().mountCDRom();
    m_platform.onCommand("umount", CFakePlatform::SCommandResult{16 << 8, ""});
    // The tray state decides what a failed umount means: with the tray open the records are
    // withdrawn and the door is unlocked, yet the caller still gets umount's status.
    probe().setTrayOpen(true);
    EXPECT_EQ(16 << 8, object().unmountCDRom());
    EXPECT_EQ("", publishedIn());
    EXPECT_EQ(std::vector<long>{0}, m_drive.lockDoorCalls());

    // A failing unlock turns the result into 1 and says why on standard error.
    object().mountCDRom();
    m_drive.failLockDoor(EIO);
    testing::internal::CaptureStderr();
    // The umount answer is still 16 << 8, so the 1 of the failed unlock replaces 4096 here.
    EXPECT_EQ(1, object().unmountCDRom());
    EXPECT_EQ("error unlock cdrom Input/output error\n", testing::internal::GetCapturedStderr());
}

TEST_F(DiscMountingTest, WithoutADriveTheReleaseSkipsTheUnlockQuietly) {
    m_platform.detachDevice("/dev/cdrom");
    testing::internal::CaptureStderr();
    // A drive that is absent leaves the result at 0, unlike a drive that is there and refuses the
    // unlock, which gives 1.
    EXPECT_EQ(0, object().unmountCDRom());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

} // namespace
