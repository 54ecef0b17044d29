// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/MountInfoParser.h"
#include "storvane/core/CStringLineReader.h"

#include <gtest/gtest.h>

namespace {

// Lines of a real kernel's table. The last three come from private mount namespaces: a
// tmpfs on a mount point and with a source that hold spaces, a read-only bind of a
// writable ext4 stacked on that mount point, and a tmpfs with an empty source on a mount
// point that holds a tab and a backslash.
const char kRealTable[] =
    "26 32 0:24 / /proc rw,relatime - proc proc rw\n"
    "28 32 0:9 / /dev rw,relatime - devtmpfs devtmpfs rw,size=12330356k,nr_inodes=3082589,mode=755\n"
    "32 2 254:0 / / rw,relatime - ext4 /dev/vda "
    "rw,discard,no_prefetch_block_bitmaps,resv_strict,resuid=65534,resgid=65534\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "74 53 0:45 / /tmp/mi\\040test/a\\040b ro,nosuid,relatime - tmpfs my\\040src ro,size=4k\n"
    "75 74 254:0 /tmp /tmp/mi\\040test/a\\040b ro,relatime - ext4 /dev/vda "
    "rw,discard,no_prefetch_block_bitmaps,resv_strict,resuid=65534,resgid=65534\n"
    "76 53 0:46 / /tmp/mi\\011x\\134y rw,relatime - tmpfs  rw,size=4k\n";

// A line holds mount id, parent id, device number, root, mount point and mount options, then any
// optional fields, a lone dash, and finally type, source and super options. The indexes below
// count the lines of the table from 0.
TEST(MountInfoParserTest, ReadsARealTable) {
    CStringLineReader reader(kRealTable);
    const std::vector<SKERNEL_MOUNT> mounts = parseMountInfo(reader);
    // The checks below index into the vector, so a wrong count has to end the test here.
    ASSERT_EQ(7u, mounts.size());

    EXPECT_EQ("/", mounts[2].sMountPoint);
    EXPECT_EQ("/dev/vda", mounts[2].sSource);
    EXPECT_EQ("ext4", mounts[2].sFsType);
    EXPECT_EQ("rw,relatime", mounts[2].sMountOptions);
    EXPECT_FALSE(isReadOnly(mounts[2]));

    // The kernel writes a space as \040, octal 40 being 32, and the parser decodes it in both
    // mount point and source.
    EXPECT_EQ("/tmp/mi test/a b", mounts[4].sMountPoint);
    EXPECT_EQ("my src", mounts[4].sSource);
    EXPECT_EQ("ro,size=4k", mounts[4].sSuperOptions);

    // Octal 011 is 9, a tab, and octal 134 is 92, a backslash.
    EXPECT_EQ("/tmp/mi\tx\\y", mounts[6].sMountPoint);
    // Two spaces in a row enclose an empty source. A split that merged them would take
    // "rw,size=4k" for the source and find no super options.
    EXPECT_EQ("", mounts[6].sSource);
    EXPECT_EQ("rw,size=4k", mounts[6].sSuperOptions);

    // The top of the stack is the read-only bind: read-only by its own options alone.
    SKERNEL_MOUNT top;
    // Entries 4 and 5 share this mount point. Entry 5 has parent id 74, the id of entry 4, so it
    // lies on top and has to be the one found.
    ASSERT_TRUE(findKernelMount(mounts, "/tmp/mi test/a b", top));
    EXPECT_EQ("/dev/vda", top.sSource);
    EXPECT_EQ("ro,relatime", top.sMountOptions);
    EXPECT_TRUE(isReadOnly(top));

    SKERNEL_MOUNT untouched;
    // The preset value shows that a failed lookup leaves its output alone.
    untouched.sSource = "kept";
    // Lookups compare decoded, whole paths: neither the escaped spelling nor the leading part
    // "/tmp" matches.
    EXPECT_FALSE(findKernelMount(mounts, "/tmp/mi\\040test/a\\040b", untouched));
    EXPECT_FALSE(findKernelMount(mounts, "/tmp", untouched));
    EXPECT_EQ("kept", untouched.sSource);
}

// The rows are filled by position, and the source comes before the type here although a line has
// them the other way round. The defaults let a row for a refused line end after bWellFormed.
struct SLineCase {
    const char* szWhat;
    std::string sLine;
    bool bWellFormed;
    const char* szMountPoint = "";
    const char* szSource = "";
    const char* szFsType = "";
    const char* szMountOptions = "";
    const char* szSuperOptions = "";
};

TEST(MountInfoParserTest, ParsesWhatTheKernelWritesAndSkipsTheRest) {
    // An escape is a backslash with three octal digits that fit a byte: \101 is 65, "A", but \400
    // would be 256 and stays as written, as does \12 with its two digits. Options keep their
    // escapes, because \054 is a comma and decoding it would split "label=a,b" into two items. In
    // the raw space row, "b" lands where the mount options belong. The super options need ro or rw
    // as an item of their own, which "errors=remount-ro" does not provide.
    const SLineCase cases[] = {
        {"optional field", "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue",
         true, "/mnt2", "/dev/root", "ext3", "rw,noatime", "rw,errors=continue"},
        {"several optional fields",
         "36 35 98:0 / /m rw shared:5 master:1 propagate_from:2 unbindable - x s ro", true, "/m", "s", "x",
         "rw", "ro"},
        {"no optional field", "36 35 98:0 / /m rw - vfat /dev/sdb1 rw", true, "/m", "/dev/sdb1", "vfat", "rw",
         "rw"},
        {"fuseblk fallen back to read-only",
         "40 32 8:17 / /mnt/sdb1 rw,nosuid,nodev,relatime shared:7 - fuseblk /dev/sdb1 "
         "ro,user_id=0,group_id=0,allow_other,blksize=4096",
         true, "/mnt/sdb1", "/dev/sdb1", "fuseblk", "rw,nosuid,nodev,relatime",
         "ro,user_id=0,group_id=0,allow_other,blksize=4096"},
        {"fuse subtype", "41 32 0:50 / /mnt/usbc rw - fuse.ntfs-3g /dev/sdc1 rw,user_id=0", true, "/mnt/usbc",
         "/dev/sdc1", "fuse.ntfs-3g", "rw", "rw,user_id=0"},
        {"source none", "42 32 0:51 / /mnt/x rw - tmpfs none rw", true, "/mnt/x", "none", "tmpfs", "rw",
         "rw"},
        {"empty source", "42 32 0:51 / /mnt/x rw - tmpfs  rw", true, "/mnt/x", "", "tmpfs", "rw", "rw"},
        {"every escape, any octal", "1 2 0:1 / /a\\040b\\011c\\012d\\134e\\101 rw - t\\040y s\\040r rw", true,
         "/a b\tc\nd\\eA", "s r", "t y", "rw", "rw"},
        {"backslashes that escape nothing", "1 2 0:1 / /a\\400\\12\\x\\ rw - t s rw", true,
         "/a\\400\\12\\x\\", "s", "t", "rw", "rw"},
        {"escapes kept in options", "1 2 0:1 / /m rw - t s rw,label=a\\054b", true, "/m", "s", "t", "rw",
         "rw,label=a\\054b"},
        {"non-ASCII bytes", "1 2 0:1 / /mnt/\xc3\xa9t\xc3\xa9\xff rw - vfat /dev/\xfe rw", true,
         "/mnt/\xc3\xa9t\xc3\xa9\xff", "/dev/\xfe", "vfat", "rw", "rw"},
        {"unknown options", "1 2 0:1 / /m ro,frobnicate=7,x - t s rw,,weird", true, "/m", "s", "t",
         "ro,frobnicate=7,x", "rw,,weird"},
        {"a dash as root or mount point is no separator", "1 2 0:1 - - rw - t s rw", true, "-", "s", "t",
         "rw", "rw"},
        {"missing separator", "36 35 98:0 / /m rw master:1 ext3 /dev/root rw", false},
        {"too few fields after the separator", "36 35 98:0 / /m rw - ext3 rw", false},
        {"too many fields after the separator", "36 35 98:0 / /m rw - ext3 /dev/root rw extra", false},
        {"too few fields", "36 35 98:0 / /m", false},
        {"a raw space shifts the fields", "36 35 98:0 / /mnt/a b rw - ext3 /dev/x rw", false},
        {"mount id not a number", "3x 35 98:0 / /m rw - ext3 /dev/x rw", false},
        {"no parent id", " 35 98:0 / /m rw - ext3 /dev/x rw", false},
        {"device number without colon", "36 35 98-0 / /m rw - ext3 /dev/x rw", false},
        {"empty mount point", "36 35 98:0 /  rw - ext3 /dev/x rw", false},
        {"empty type", "36 35 98:0 / /m rw -  /dev/x rw", false},
        {"super options without mode", "36 35 98:0 / /m rw - ext3 /dev/x errors=remount-ro", false},
        {"tabs are no separators", "36\t35\t98:0\t/\t/m\trw\t-\text3\t/dev/x\trw", false},
        {"empty line", "", false},
    };
    for (const SLineCase& c : cases) {
        SCOPED_TRACE(c.szWhat);
        // A new record for each row, so no field can pass on a value left by the row before.
        SKERNEL_MOUNT mount;
        // A wrong verdict ends the whole test, and the trace names the row. For refused lines only
        // the verdict is checked, not what the record then holds.
        ASSERT_EQ(c.bWellFormed, parseMountInfoLine(c.sLine, mount));
        if (c.bWellFormed) {
            EXPECT_EQ(c.szMountPoint, mount.sMountPoint);
            EXPECT_EQ(c.szSource, mount.sSource);
            EXPECT_EQ(c.szFsType, mount.sFsType);
            EXPECT_EQ(c.szMountOptions, mount.sMountOptions);
            EXPECT_EQ(c.szSuperOptions, mount.sSuperOptions);
        }
    }
}

TEST(MountInfoParserTest, JoinsLongLinesUpToTheBound) {
    const std::string longPoint = "/mnt/" + std::string(10000, 'p');
    // The mount point alone is one character over the bound, whatever the rest of the line adds.
    const std::string tooLong = "/" + std::string(kMaxMountInfoLine, 'q');
    // Five lines go in and three come out: the overlong one and the malformed one are dropped.
    // Finding "/after" intact shows that the remainder of the overlong line is skipped too and
    // does not spoil the lines that follow.
    CStringLineReader reader("1 2 0:1 / " + longPoint + " rw - vfat /dev/sdb1 ro\n" + "1 2 0:1 / " + tooLong +
                             " rw - vfat /dev/sdc1 rw\n" + "bad line\n" +
                             "1 2 0:1 / /after rw - vfat /dev/sdd1 rw\n" +
                             "1 2 0:1 / /last rw - vfat /dev/sde1 ro");
    const std::vector<SKERNEL_MOUNT> mounts = parseMountInfo(reader);
    ASSERT_EQ(3u, mounts.size());
    EXPECT_EQ(longPoint, mounts[0].sMountPoint);
    EXPECT_EQ("ro", mounts[0].sSuperOptions);
    EXPECT_EQ("/after", mounts[1].sMountPoint);
    // A last line without its newline counts whole.
    EXPECT_EQ("/last", mounts[2].sMountPoint);
    EXPECT_EQ("ro", mounts[2].sSuperOptions);

    // A line of exactly the bound is still read.
    const std::string line = "1 2 0:1 / /m rw - t s rw,";
    // The start of the line has 25 characters, so the padding is the bound less 25, and the
    // newline does not count towards it. The comma before the padding keeps "rw" a separate item,
    // without which the line would be malformed.
    CStringLineReader atBound(line + std::string(kMaxMountInfoLine - line.size(), 'o') + "\n");
    EXPECT_EQ(1u, parseMountInfo(atBound).size());
}

TEST(MountInfoParserTest, AnOptionIsAWholeItemOfItsList) {
    // A match needs the full text between commas, so "uid" is not found in "uid=0" and "ro" not in
    // "errors=remount-ro". Empty items, as in ",ro,", do no harm, and an empty or null option is
    // never found.
    const struct {
        const char* szOptions;
        const char* szOption;
        bool bHas;
    } cases[] = {
        {"ro,nosuid", "ro", true},
        {"nosuid,ro", "ro", true},
        {"rw,errors=remount-ro", "ro", false},
        {"rox,xro", "ro", false},
        {"uid=0", "uid", false},
        {"uid=0", "uid=0", true},
        {",ro,", "ro", true},
        {"", "ro", false},
        {"ro", "", false},
        {"ro", nullptr, false},
        {"rw,nodev,nosuid", "nosuid", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bHas, hasMountOption(c.szOptions, c.szOption)) << c.szOptions << " / " << c.szOption;
    }

    SKERNEL_MOUNT mount;
    mount.sMountOptions = "rw,nosuid";
    mount.sSuperOptions = "rw,errors=remount-ro";
    EXPECT_FALSE(isReadOnly(mount));
    // Only the super options change to ro while the mount options stay rw, as when a file system
    // falls back to read-only by itself. With the bind mount in the first test, this shows that ro
    // on either side is enough.
    mount.sSuperOptions = "ro,errors=remount-ro";
    EXPECT_TRUE(isReadOnly(mount));
}

} // namespace
