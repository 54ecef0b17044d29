// SPDX-License-Identifier: Apache-2.0
#include "tests/fakes/SysBlock.h"
#include "tests/unit/partitions/PartitionFixture.h"

#include <sstream>

namespace {

using Texts = std::vector<std::string>;

// A system without ufsd: a kernel of release 6.1.0-28-686 that lists `fileSystems`.
class FileSystemDriversTest : public PartitionFixture {
protected:
    // Puts both files into the fixture's platform, so a test calls it before discover(): the
    // drivers are chosen, and the mounts run, while the object is constructed.
    void offer(const std::string& fileSystems) {
        m_platform.addFile("/proc/filesystems", fileSystems);
        m_platform.addFile("/proc/sys/kernel/osrelease", "6.1.0-28-686\n");
    }

    // The mount table list as "device type options" texts.
    Texts mountRecords() {
        // The options text keeps its own blanks at both ends, so " -o utf8 " after "ntfs" and the
        // separator gives "/dev/hda1 ntfs  -o utf8 " with two spaces in the middle.
        Texts texts;
        for (const SMOUNT_INFO* r = probe().mountList(); r != nullptr; r = r->pNext) {
            texts.push_back(std::string(r->szDevice) + " " + r->szFsType + " " + r->szOptions);
        }
        return texts;
    }

    // The mount commands of the object's construction.
    Texts mounts() {
        Texts found;
        for (const std::string& command : m_constructionCommands) {
            // The blank after "mount" belongs to the match, so a helper such as mount.ntfs-3g
            // would not count. A command shorter than six characters is simply unequal, since
            // compare stops at its end.
            if (command.compare(0, 6, "mount ") == 0) {
                found.push_back(command);
            }
        }
        return found;
    }
};

// What the system offers decides the driver of NTFS and of exFAT, once, in one line; with
// ufsd the commands and the output are the appliance's, and nothing is probed.
TEST_F(FileSystemDriversTest, TheSystemsDriversDecideTheMountCommands) {
    const struct {
        const char* szName;
        const char* szFileSystems; // /proc/filesystems
        const char* szPresent;     // a path that exists besides, or null
        const char* szNtfsMount;   // the mount of /dev/hda1 (NTFS)
        const char* szExfatMount;  // the mount of /dev/hda2 (exFAT)
        const char* szLine;        // what the object prints
    } cases[] = {
        {"the appliance: ufsd registered", "nodev\tproc\n\tufsd\n", nullptr,
         "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1",
         "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2", ""},
        {"a ufsd module", "nodev\tproc\n", "/lib/modules/6.1.0-28-686/kernel/fs/ufsd",
         "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1",
         "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2", ""},
        {"a ufsd helper", "nodev\tproc\n", "/usr/sbin/mount.ufsd",
         "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1",
         "mount -t ufsd -o utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2", ""},
        {"a stock Debian 12 kernel: exfat as a module, ntfs-3g installed", "nodev\tproc\n\text4\n",
         "/lib/modules/6.1.0-28-686/kernel/fs/exfat /sbin/mount.ntfs-3g",
         "mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1",
         "mount -t exfat -o iocharset=utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2",
         "CStorvane: NTFS partitions are mounted with ntfs-3g, exFAT partitions with the kernel's exfat\n"},
        {"a kernel with ntfs3 and exfat built in", "nodev\tproc\n\tntfs3\n\texfat\n", nullptr,
         "mount -t ntfs3 -o iocharset=utf8 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1",
         "mount -t exfat -o iocharset=utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2",
         "CStorvane: NTFS partitions are mounted with the kernel's ntfs3, exFAT partitions with the kernel's "
         "exfat\n"},
        {"neither in the kernel; exfat-fuse installed, ntfs-3g not", "nodev\tproc\n\tfuseblk\n",
         "/sbin/mount.exfat-fuse",
         "mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev -o ro /dev/hda1 /mnt/hda1",
         "mount -t exfat-fuse -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2",
         "CStorvane: NTFS partitions are mounted with ntfs-3g (not installed), exFAT partitions with "
         "exfat-fuse\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        CFakePlatform platform;
        CPlatformScope scope(platform);
        platform.addDirectory(kDumpDirectory);
        platform.addFile("/proc/filesystems", c.szFileSystems);
        platform.addFile("/proc/sys/kernel/osrelease", "6.1.0-28-686\n");
        std::istringstream present(c.szPresent != nullptr ? c.szPresent : "");
        for (std::string path; present >> path;) {
            platform.addDirectory(path);
        }
        sysblock::addNamedFixedDisk(platform, "hda");
        platform.onCommand("fdisk -l",
                           CFakePlatform::SCommandResult{0, "   Device Boot      Start         End      "
                                                            "Blocks   Id  System\n" +
                                                                partition("/dev/hda1", "7", true) +
                                                                partition("/dev/hda2", "7")});
        platform.setFileSystem("/dev/hda1", "ntfs");
        platform.setFileSystem("/dev/hda2", "exfat", "1.0");
        platform.addDirectory("/mnt/hda1/Windows");

        testing::internal::CaptureStdout();
        CStorvane object;
        EXPECT_EQ(c.szLine, testing::internal::GetCapturedStdout());
        Texts mountCommands;
        for (const std::string& command : platform.commandTexts()) {
            if (command.compare(0, 6, "mount ") == 0) {
                mountCommands.push_back(command);
            }
        }
        EXPECT_EQ((Texts{c.szNtfsMount, c.szExfatMount}), mountCommands);
        std::string driveName;
        EXPECT_EQ(0, object.findDriveName("/mnt/hda1", driveName));
        EXPECT_EQ("C:", driveName);
        EXPECT_EQ(0, object.findDriveName("/mnt/hda2", driveName));
        EXPECT_EQ("D:", driveName);
    }
}

// The record tells the real file system and the options the command carried; FAT
// partitions keep the appliance's command.
TEST_F(FileSystemDriversTest, RecordsTellTheFileSystemAndTheOptions) {
    offer("nodev\tproc\n\texfat\n");
    listPartitions(partition("/dev/hda1", "7") + partition("/dev/hda2", "7") + partition("/dev/hda3", "c"));
    m_platform.setFileSystem("/dev/hda1", "ntfs");
    m_platform.setFileSystem("/dev/hda2", "exfat");
    m_platform.setEnvironment("zentrova", "/dev/hda1");

    discover();
    EXPECT_EQ((Texts{"mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/hda1 /mnt/hda1",
                     "mount -t exfat -o iocharset=utf8 -o nosuid,nodev -o ro /dev/hda2 /mnt/hda2",
                     "mount -o utf8 -o nosuid,nodev -o ro /dev/hda3 /mnt/hda3"}),
              mounts());
    EXPECT_EQ(
        (Texts{"/dev/hda1 ntfs  -o utf8 ", "/dev/hda2 exfat -o iocharset=utf8 ", "/dev/hda3 vfat -o utf8 "}),
        mountRecords());
}

// An NTFS-type partition that holds something else, or cannot be read, is left unmounted
// with one line: no mount point is made for it and the partitions after it still mount.
TEST_F(FileSystemDriversTest, APartitionOfNeitherFileSystemIsNotMounted) {
    offer("nodev\tproc\n");
    listPartitions(partition("/dev/hda1", "7") + partition("/dev/hda2", "17") + partition("/dev/hda3", "7") +
                   partition("/dev/hda5", "7"));
    m_platform.setFileSystem("/dev/hda1", "ext4", "1.0");
    m_platform.setFileSystem("/dev/hda2", "");
    m_platform.setFileSystem("/dev/hda5", "ntfs");

    EXPECT_EQ("CStorvane: NTFS partitions are mounted with ntfs-3g (not installed), exFAT partitions with "
              "exfat-fuse (not installed)\n"
              "CStorvane::mountPartition() /dev/hda1: it holds ext4, not NTFS or exFAT; not mounted\n"
              "CStorvane::mountPartition() /dev/hda2: it holds no file system that can be recognised; not "
              "mounted\n"
              "CStorvane::mountPartition() /dev/hda3: its file system cannot be read (No such file or "
              "directory); not mounted\n",
              discover());
    Texts made;
    for (const std::string& command : m_constructionCommands) {
        if (command.compare(0, 6, "mkdir ") == 0) {
            made.push_back(command);
        }
    }
    EXPECT_EQ((Texts{"mkdir /mnt/hda5"}), made);
    EXPECT_EQ(
        (Texts{
            "mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev -o ro /dev/hda5 /mnt/hda5"}),
        mounts());
    EXPECT_EQ((Texts{"/mnt/hda5|/dev/hda5|/dev/hda5"}), mappings());
}

// A machine of `fileSystems` (/proc/filesystems), `present` (paths that exist besides, or
// null) and a kernel of `release` (null: none can be read), with an NTFS disk sdb and an
// exFAT stick sdc whose vfat mounts fail; both are scanned and mounted. The commands run
// and what the object printed.
struct SUsbMachine {
    SUsbMachine(const char* fileSystems, const char* present, const char* release) {
        m_platform.addDirectory("/mnt");
        m_platform.addFile("/proc/filesystems", fileSystems);
        if (release != nullptr) {
            m_platform.addFile("/proc/sys/kernel/osrelease", release);
        }
        std::istringstream paths(present != nullptr ? present : "");
        for (std::string path; paths >> path;) {
            m_platform.addDirectory(path);
        }
        for (const char* disk : {"sdb", "sdc"}) {
            sysblock::addUsbDisk(m_platform, disk);
            m_platform.setPartitionTable(std::string("/dev/") + disk, {1});
        }
        m_platform.setFileSystem("/dev/sdb1", "ntfs");
        m_platform.setFileSystem("/dev/sdc1", "exfat", "1.0");
        m_platform.onCommand("mount -o utf8", CFakePlatform::SCommandResult{32 << 8, ""});
    }

    // Mounts sdb and sdc: their commands after the vfat mounts, each disk's apart.
    std::vector<Texts> mountBoth() {
        CStorvane object;
        object.scanUsbDevices();
        std::vector<Texts> mounts;
        testing::internal::CaptureStdout();
        for (const int index : {1, 2}) {
            const size_t before = m_platform.commandTexts().size();
            EXPECT_EQ(0, object.mountUsbDevice(index));
            const std::vector<std::string> all = m_platform.commandTexts();
            Texts found;
            for (size_t i = before; i < all.size(); ++i) {
                if (all[i].compare(0, 9, "mount -t ") == 0 ||
                    all[i].compare(0, 16, "mount -o remount") == 0) {
                    found.push_back(all[i]);
                }
            }
            mounts.push_back(found);
        }
        m_said = testing::internal::GetCapturedStdout();
        return mounts;
    }

    CFakePlatform m_platform;
    CPlatformScope m_scope{m_platform};
    std::string m_said;
};

// Each driver's command for a USB disk: FUSE drivers make the files root's; on a kernel
// with nosymfollow (5.10 and later) a kernel driver's mount carries it, and a FUSE mount,
// whose driver drops it, is remounted with it; an older kernel's commands are the
// appliance's.
TEST_F(FileSystemDriversTest, EachDriverMountsUsbDisksFollowingNoLinkWhereTheKernelCan) {
    const struct {
        const char* szName;
        const char* szFileSystems;
        const char* szPresent;
        const char* szRelease;
        Texts vecNtfs;  // the mounts of the NTFS disk sdb
        Texts vecExfat; // the mounts of the exFAT stick sdc
    } cases[] = {
        {"the appliance: ufsd on a kernel older than 5.10",
         "nodev\tproc\n\tufsd\n",
         nullptr,
         "4.19.0-27-686\n",
         {"mount -t ufsd -o utf8 -o nosuid,nodev /dev/sdb1 /mnt/usbb &> /dev/null"},
         {"mount -t ufsd -o utf8 -o nosuid,nodev /dev/sdc1 /mnt/usbc &> /dev/null"}},
        {"ufsd on a kernel with nosymfollow",
         "nodev\tproc\n\tufsd\n",
         nullptr,
         "5.10.0-30-686\n",
         {"mount -t ufsd -o utf8 -o nosuid,nodev,nosymfollow /dev/sdb1 /mnt/usbb &> /dev/null"},
         {"mount -t ufsd -o utf8 -o nosuid,nodev,nosymfollow /dev/sdc1 /mnt/usbc &> /dev/null"}},
        {"the kernel's ntfs3 and exfat",
         "nodev\tproc\n\tntfs3\n\texfat\n",
         nullptr,
         "6.1.0-28-686\n",
         {"mount -t ntfs3 -o iocharset=utf8 -o nosuid,nodev,nosymfollow /dev/sdb1 /mnt/usbb &> /dev/null"},
         {"mount -t exfat -o iocharset=utf8 -o nosuid,nodev,nosymfollow /dev/sdc1 /mnt/usbc &> /dev/null"}},
        {"ntfs-3g and exfat-fuse on a kernel older than 5.10",
         "nodev\tproc\n\tfuseblk\n",
         "/sbin/mount.ntfs-3g /sbin/mount.exfat-fuse",
         "4.19.0-27-686\n",
         {"mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/sdb1 /mnt/usbb &> "
          "/dev/null"},
         {"mount -t exfat-fuse -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/sdc1 /mnt/usbc &> "
          "/dev/null"}},
        {"ntfs-3g and exfat-fuse on a kernel with nosymfollow",
         "nodev\tproc\n\tfuseblk\n",
         "/sbin/mount.ntfs-3g /sbin/mount.exfat-fuse",
         "6.1.0-28-686\n",
         {"mount -t ntfs-3g -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/sdb1 /mnt/usbb &> "
          "/dev/null",
          "mount -o remount,bind,nosuid,nodev,nosymfollow /mnt/usbb &> /dev/null"},
         {"mount -t exfat-fuse -o utf8 -o uid=0,gid=0,umask=022 -o nosuid,nodev /dev/sdc1 /mnt/usbc &> "
          "/dev/null",
          "mount -o remount,bind,nosuid,nodev,nosymfollow /mnt/usbc &> /dev/null"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        SUsbMachine machine(c.szFileSystems, c.szPresent, c.szRelease);
        EXPECT_EQ((std::vector<Texts>{c.vecNtfs, c.vecExfat}), machine.mountBoth());
        EXPECT_EQ(std::string::npos, machine.m_said.find("mountUsbDevice")) << machine.m_said;
    }
}

// nosymfollow goes on removable media only where the kernel's release (read once, at the
// first mount that needs it) is 5.10 or later; a release that cannot be read or is not
// understood counts as older. Shown by the appliance's vfat mount of a stick.
TEST_F(FileSystemDriversTest, TheKernelsReleaseDecidesNoSymFollow) {
    const struct {
        const char* szRelease; // null: no /proc/sys/kernel/osrelease
        bool bNoSymFollow;
    } cases[] = {
        {nullptr, false},
        {"", false},
        {"4.19.0-27-686\n", false},
        {"5.9.16\n", false},
        {"5.10.0-30-686\n", true},
        {"5.10", true},
        {"6.1.0-28-686\n", true},
        {"10.0.0\n", true},
        {"5\n", false},
        {"Linux\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szRelease != nullptr ? c.szRelease : "none");
        SUsbMachine machine("nodev\tproc\n\tufsd\n", nullptr, c.szRelease);
        machine.m_platform.onCommand("mount -o utf8", CFakePlatform::SCommandResult{0, ""});
        CStorvane object;
        object.scanUsbDevices();
        EXPECT_EQ(0, object.mountUsbDevice(1));
        EXPECT_EQ(0, object.mountUsbDevice(2));
        Texts mounts;
        for (const std::string& command : machine.m_platform.commandTexts()) {
            if (command.compare(0, 6, "mount ") == 0) {
                mounts.push_back(command);
            }
        }
        const std::string option = c.bNoSymFollow ? "-o nosuid,nodev,nosymfollow " : "-o nosuid,nodev ";
        EXPECT_EQ((Texts{"mount -o utf8  " + option + "-t vfat /dev/sdb /mnt/usbb &> /dev/null",
                         "mount -o utf8  " + option + "-t vfat /dev/sdc /mnt/usbc &> /dev/null"}),
                  mounts);
    }
}

} // namespace
