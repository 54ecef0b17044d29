// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CStringLineReader.h"
#include "storvane/partitions/MountInfoParser.h"
#include "tests/fakes/CFakePlatform.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <gtest/gtest.h>

#include <memory>

// The fake platform's kernel mount table: what the mount tools that succeed leave in
// /proc/self/mountinfo, and the knobs that make the kernel disagree with a tool.
namespace {

// Goes through the platform's file interface, so the text is what code under test would read. A
// file that cannot be opened gives a marker text, which keeps that case apart from an empty table,
// whose text is "".
std::string mountInfo(CFakePlatform& platform) {
    std::unique_ptr<CLineReader> reader = platform.openTextFile("/proc/self/mountinfo");
    if (!reader) {
        return "(cannot be opened)";
    }
    std::string text;
    char piece[256];
    // The pieces keep their newline, so joining them gives the text that the tests compare, line
    // ends included.
    while (reader->readLine(piece, sizeof piece)) {
        text += piece;
    }
    return text;
}

// Feeds the fake's text to the library's parser, so a test that uses this checks that the two
// agree on layout and escapes.
std::vector<SKERNEL_MOUNT> parsed(CFakePlatform& platform) {
    CStringLineReader reader(mountInfo(platform));
    return parseMountInfo(reader);
}

TEST(FakeKernelMountTableTest, ASuccessfulMountIsListedAsTheKernelWouldList) {
    // An entry holds two option lists. Flags such as nosuid go before the dash in a fixed order,
    // other options such as utf8 go after it in the command's order, and the mode stands first in
    // both. So "nosymfollow,uid=0,noexec,gid=0,umask=022,defaults,nosuid" becomes
    // "rw,nosuid,noexec,nosymfollow" and "rw,uid=0,gid=0,umask=022", with "defaults" dropped. The
    // last of several modes wins, and a mount without -t is listed as "auto".
    const struct {
        CCommand command;
        const char* szLine; // "" for no entry
    } cases[] = {
        {CCommand("mount -o utf8 -o ro /dev/hda1 /mnt/hda1"),
         "100 1 0:100 / /mnt/hda1 ro - auto /dev/hda1 ro,utf8\n"},
        {CCommand("mount -t ufsd -o utf8 -o ro /dev/hda5 /mnt/hda5"),
         "100 1 0:100 / /mnt/hda5 ro - ufsd /dev/hda5 ro,utf8\n"},
        {CCommand("mount -o utf8  -o nosuid,nodev -t vfat /dev/sdb /mnt/usbb &> /dev/null"),
         "100 1 0:100 / /mnt/usbb rw,nosuid,nodev - vfat /dev/sdb rw,utf8\n"},
        {CCommand("mount -t ntfs3 -o iocharset=utf8 -o nosuid,nodev /dev/sdc1 /mnt/usbc"),
         "100 1 0:100 / /mnt/usbc rw,nosuid,nodev - ntfs3 /dev/sdc1 rw,iocharset=utf8\n"},
        {CCommand("mount -o ro,nodev -o rw /dev/sdd1 /mnt/d"),
         "100 1 0:100 / /mnt/d rw,nodev - auto /dev/sdd1 rw\n"},
        {CCommand(
             "mount -t vfat -o nosymfollow,uid=0,noexec,gid=0,umask=022,defaults,nosuid /dev/sde /mnt/e"),
         "100 1 0:100 / /mnt/e rw,nosuid,noexec,nosymfollow - vfat /dev/sde rw,uid=0,gid=0,umask=022\n"},
        {CCommand("mount -t vfat ").arg("/dev/my disk").add(" ").arg("/mnt/a b\\c"),
         "100 1 0:100 / /mnt/a\\040b\\134c rw - vfat /dev/my\\040disk rw\n"},
        // The disc in the optical drive comes up read-only whatever its mount asked.
        {CCommand("mount -t iso9660 -o utf8 -o nosuid,nodev /dev/cdrom /mnt/cdrom "),
         "100 1 0:100 / /mnt/cdrom ro,nosuid,nodev - iso9660 /dev/cdrom ro,utf8\n"},
        {CCommand("mount /mnt/hda1"), ""},
        {CCommand("mkdir /mnt/hda1"), ""},
        {CCommand("umount /mnt/hda1"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.text());
        // The ids count up from 100 within one platform, so each case needs a new one to get the
        // same prefix "100 1 0:100".
        CFakePlatform platform;
        // The cases without an entry must succeed too: their empty table does not come from a
        // failed command.
        EXPECT_EQ(0, platform.runCommand(c.command));
        EXPECT_EQ(c.szLine, mountInfo(platform));
    }
}

TEST(FakeKernelMountTableTest, OnlyCommandsThatSucceedChangeTheTable) {
    CFakePlatform platform;
    // The result is a wait status with the exit code in the second byte: 32 << 8 is 8192, exit
    // code 32. The text given here is only the beginning of the command that it answers.
    platform.onCommand("mount /dev/sdb", CFakePlatform::SCommandResult{32 << 8, ""});
    platform.onCommand("umount /mnt/hda1", CFakePlatform::SCommandResult{32 << 8, ""});
    EXPECT_NE(0, platform.runCommand(CCommand("mount /dev/sdb /mnt/usbb")));
    // A redirection into a missing directory stops the command before it runs.
    EXPECT_NE(0, platform.runCommand(CCommand("mount /dev/sdc /mnt/usbc > /missing/out")));
    EXPECT_EQ(0, platform.runCommand(CCommand("mount /dev/hda1 /mnt/hda1")));
    EXPECT_NE(0, platform.runCommand(CCommand("umount /mnt/hda1")));
    const std::vector<SKERNEL_MOUNT> mounts = platform.kernelMounts().mounts();
    // Stops the test here if the count is wrong, since the next check indexes the first entry.
    ASSERT_EQ(1u, mounts.size());
    EXPECT_EQ("/mnt/hda1", mounts[0].sMountPoint);
}

TEST(FakeKernelMountTableTest, StacksRemountsAndUnmounts) {
    CFakePlatform platform;
    platform.runCommand(CCommand("mount -o ro /dev/sdb1 /mnt/usbb"));
    platform.runCommand(CCommand("mount -t vfat /dev/sdc1 /mnt/usbb"));
    platform.runCommand(CCommand("mount -o nosuid /dev/hda1 /mnt/hda1"));
    SKERNEL_MOUNT top;
    // Two entries share /mnt/usbb. The later one covers the earlier, so the lookup must give sdc1
    // and not the first match.
    ASSERT_TRUE(findKernelMount(parsed(platform), "/mnt/usbb", top));
    EXPECT_EQ("/dev/sdc1", top.sSource);

    // A remount changes the top entry's mode and adds the flags; other options stay.
    platform.runCommand(CCommand("mount -o remount,ro,nodev /mnt/usbb"));
    // Naming the device reaches the covered entry, which the mount point would not: entry 100 goes
    // from ro to rw while 101 on top stays ro.
    platform.runCommand(CCommand("mount -o remount,rw /dev/sdb1"));
    platform.runCommand(CCommand("mount -o remount,noexec /mnt/hda1"));
    // A remount that matches no entry must not add one.
    platform.runCommand(CCommand("mount -o remount,ro /mnt/nothing"));
    EXPECT_EQ("100 1 0:100 / /mnt/usbb rw - auto /dev/sdb1 rw\n"
              "101 1 0:101 / /mnt/usbb ro,nodev - vfat /dev/sdc1 ro\n"
              "102 1 0:102 / /mnt/hda1 rw,nosuid,noexec - auto /dev/hda1 rw\n",
              mountInfo(platform));

    // umount takes off the last entry with that mount point or source.
    platform.runCommand(CCommand("umount /mnt/usbb &> /dev/null"));
    ASSERT_TRUE(findKernelMount(parsed(platform), "/mnt/usbb", top));
    EXPECT_EQ("/dev/sdb1", top.sSource);
    platform.runCommand(CCommand("umount -l /mnt/usbb"));
    platform.runCommand(CCommand("umount /dev/hda1"));
    // Nothing is left to take off, so this second umount must leave the empty table as it is.
    platform.runCommand(CCommand("umount /dev/hda1"));
    EXPECT_TRUE(platform.kernelMounts().mounts().empty());
    // An empty table is still a readable file, not the marker for one that cannot be opened.
    EXPECT_EQ("", mountInfo(platform));
}

TEST(FakeKernelMountTableTest, TheKernelCanDisagreeWithTheTool) {
    CFakePlatform platform;
    CFakeKernelMountTable& kernel = platform.kernelMounts();
    kernel.forceReadOnly("/dev/sdb1");
    // An entry can be held back by its mount point, as here, or by its device, as in the next
    // line.
    kernel.leaveUnlisted("/mnt/usbc");
    kernel.leaveUnlisted("/dev/sdd1");
    EXPECT_EQ(0, platform.runCommand(CCommand("mount -t ntfs-3g -o utf8 -o rw /dev/sdb1 /mnt/usbb")));
    EXPECT_EQ(0, platform.runCommand(CCommand("mount -t vfat /dev/sdc1 /mnt/usbc")));
    EXPECT_EQ(0, platform.runCommand(CCommand("mount -t vfat /dev/sdd1 /mnt/usbd")));
    // A write-protected device stays read-only when remounted writable.
    EXPECT_EQ(0, platform.runCommand(CCommand("mount -o remount,rw /mnt/usbb")));

    const std::vector<SKERNEL_MOUNT> mounts = parsed(platform);
    ASSERT_EQ(1u, mounts.size());
    // The command asked for rw, yet both option lists must say ro, while utf8 is kept.
    EXPECT_EQ("ro", mounts[0].sMountOptions);
    EXPECT_EQ("ro,utf8", mounts[0].sSuperOptions);
    EXPECT_TRUE(isReadOnly(mounts[0]));
    SKERNEL_MOUNT found;
    EXPECT_FALSE(findKernelMount(mounts, "/mnt/usbc", found));
    EXPECT_FALSE(findKernelMount(mounts, "/mnt/usbd", found));
}

TEST(FakeKernelMountTableTest, MountsOfOtherProcessesAndATestsOwnFile) {
    CFakePlatform platform;
    SKERNEL_MOUNT other;
    other.sMountPoint = "/media/my stick";
    // An empty source leaves two spaces in a row in the line. The parser must read an empty field
    // there and not shift the options into its place.
    other.sSource = "";
    other.sFsType = "fuseblk";
    other.sMountOptions = "rw,nosuid,nodev,relatime";
    other.sSuperOptions = "rw,user_id=0,group_id=0,allow_other";
    platform.kernelMounts().add(other);
    EXPECT_EQ("100 1 0:100 / /media/my\\040stick rw,nosuid,nodev,relatime - fuseblk  "
              "rw,user_id=0,group_id=0,allow_other\n",
              mountInfo(platform));
    const std::vector<SKERNEL_MOUNT> mounts = parsed(platform);
    ASSERT_EQ(1u, mounts.size());
    EXPECT_EQ(other.sMountPoint, mounts[0].sMountPoint);
    EXPECT_EQ(other.sSource, mounts[0].sSource);
    EXPECT_EQ(other.sSuperOptions, mounts[0].sSuperOptions);

    // A file that the test adds hides the table without changing it: once it is removed, the one
    // mount is listed again.
    platform.addFile("/proc/self/mountinfo", "written by the test\n");
    EXPECT_EQ("written by the test\n", mountInfo(platform));
    platform.remove("/proc/self/mountinfo");
    EXPECT_EQ(1u, parsed(platform).size());
}

} // namespace

// Adds nothing to the fixture. GoogleTest wants a single fixture class per suite, so these tests
// need a suite name apart from the plain tests above.
class FakeKernelMountTableLibraryTest : public PartitionFixture {};

// The library's own commands, as it runs them, leave their mounts in the table and take
// them off again.
TEST_F(FakeKernelMountTableLibraryTest, TheLibrarysMountsComeAndGo) {
    m_platform.addFile("/etc/mtab", "");
    m_platform.attachCdromDrive("/dev/cdrom", m_drive);
    listPartitions(partition("/dev/hda1", "b") + partition("/dev/hda5", "7"));
    // Creating the object already mounts both listed partitions, which is why they come before the
    // disc in the expected list. The one with id b is mounted without a type ("auto"), the one
    // with id 7 as ufsd.
    object();
    ASSERT_EQ(0, object().mountCDRom());
    std::vector<std::string> lines;
    for (const SKERNEL_MOUNT& mount : parsed(m_platform)) {
        lines.push_back(mount.sMountPoint + " " + mount.sFsType + " " + mount.sSource + " " +
                        (isReadOnly(mount) ? "ro" : "rw"));
    }
    EXPECT_EQ((std::vector<std::string>{"/mnt/hda1 auto /dev/hda1 ro", "/mnt/hda5 ufsd /dev/hda5 ro",
                                        "/mnt/cdrom iso9660 /dev/cdrom ro"}),
              lines);

    EXPECT_EQ(0, object().unmountCDRom());
    // Destroying the object unmounts the partitions; the disc was taken off by the call before.
    m_pObject.reset();
    EXPECT_TRUE(m_platform.kernelMounts().mounts().empty());
}
