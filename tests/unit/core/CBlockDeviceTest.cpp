// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CBlockDevice.h"
#include "tests/fakes/SysBlock.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Tests how a block device is classified from a fake /sys tree, which names a USB disk can have,
// and which listed disk a partition belongs to. In the first test each case builds its own tree,
// has CBlockDevice::examine read it and compares the kind, the problem and the name; kinds are
// turned into words so that a failure can be read. The other two tests pass only strings and need
// no platform.
const char* kindName(CBlockDevice::EKind kind) {
    // There is no default label, so a compiler that checks enum switches can point out a new kind
    // without a name. Two such kinds would both give "?" and compare equal.
    switch (kind) {
    case CBlockDevice::FIXED_DISK:
        return "fixed disk";
    case CBlockDevice::USB_DISK:
        return "USB disk";
    case CBlockDevice::CARD:
        return "card";
    case CBlockDevice::OPTICAL_DRIVE:
        return "optical drive";
    case CBlockDevice::VIRTUAL_DEVICE:
        return "virtual device";
    case CBlockDevice::OTHER_DEVICE:
        return "other device";
    case CBlockDevice::UNREADABLE:
        return "unreadable";
    }
    return "?";
}

// Lays out an MMC device as sysfs does: a device directory with its type, the block directory
// below it, and two links. Every name gets the same device directory, and so the same type file.
void addMmc(CFakePlatform& platform, const std::string& name, const std::string& type) {
    const std::string device = "/sys/devices/pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:0001";
    // Sysfs ends such an attribute with a newline, and the cases below expect SD and MMC to be
    // recognised in spite of it.
    platform.addFile(device + "/type", type + "\n");
    platform.addDirectory("/sys/devices/pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:0001/block/" + name);
    // Resolved from block/mmcblk0, the three ".." climb to block, mmc0:0001 and mmc0; the target
    // then names mmc0:0001 again, where the type file is.
    platform.addSymlink("/sys/devices/pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:0001/block/" + name +
                            "/device",
                        "../../../mmc0:0001");
    platform.addSymlink("/sys/block/" + name,
                        "../devices/pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:0001/block/" + name);
}

// What a disk is follows from the kernel's facts; its name only says which facts count.
TEST(CBlockDeviceTest, TheKernelsFactsDecideWhatADiskIs) {
    // The name sdb stands for a fixed disk, a USB disk or an unreadable one, depending on the tree
    // its case builds. szProblem is empty except where the kind is UNREADABLE.
    const struct {
        const char* szCase;
        const char* szName;
        std::function<void(CFakePlatform&)> make;
        CBlockDevice::EKind eKind;
        const char* szProblem;
    } cases[] = {
        {"the appliance's IDE disk, an older kernel's directory", "hda",
         [](CFakePlatform& p) { sysblock::addNamedFixedDisk(p, "hda"); }, CBlockDevice::FIXED_DISK, ""},
        {"a virtio disk", "vda", [](CFakePlatform& p) { sysblock::addNamedFixedDisk(p, "vda"); },
         CBlockDevice::FIXED_DISK, ""},
        {"an NVMe disk", "nvme0n1", [](CFakePlatform& p) { sysblock::addNamedFixedDisk(p, "nvme0n1"); },
         CBlockDevice::FIXED_DISK, ""},
        {"a SATA disk", "sdb", [](CFakePlatform& p) { sysblock::addAtaDisk(p, "sdb"); },
         CBlockDevice::FIXED_DISK, ""},
        {"a SATA disk of the kernel's 27th name", "sdaa",
         [](CFakePlatform& p) { sysblock::addAtaDisk(p, "sdaa"); }, CBlockDevice::FIXED_DISK, ""},
        {"a USB stick", "sdb", [](CFakePlatform& p) { sysblock::addUsbDisk(p, "sdb"); },
         CBlockDevice::USB_DISK, ""},
        {"an external disk on USB, its medium not removable", "sdc",
         [](CFakePlatform& p) { sysblock::addDisk(p, "sdc", sysblock::usbTarget("sdc"), "0"); },
         CBlockDevice::USB_DISK, ""},
        {"a card reader on another bus", "sdd",
         [](CFakePlatform& p) { sysblock::addDisk(p, "sdd", sysblock::ataTarget("sdd"), "1"); },
         CBlockDevice::CARD, ""},
        {"an SD card in the PC's slot", "mmcblk0", [](CFakePlatform& p) { addMmc(p, "mmcblk0", "SD"); },
         CBlockDevice::CARD, ""},
        {"an eMMC system disk", "mmcblk0", [](CFakePlatform& p) { addMmc(p, "mmcblk0", "MMC"); },
         CBlockDevice::FIXED_DISK, ""},
        {"an SDIO card", "mmcblk1", [](CFakePlatform& p) { addMmc(p, "mmcblk1", "SDIO"); },
         CBlockDevice::OTHER_DEVICE, ""},
        {"an optical drive", "sr0", [](CFakePlatform& p) { p.addDirectory("/sys/block/sr0"); },
         CBlockDevice::OPTICAL_DRIVE, ""},
        {"a loop device", "loop0",
         [](CFakePlatform& p) {
             p.addDirectory("/sys/devices/virtual/block/loop0");
             p.addSymlink("/sys/block/loop0", "../devices/virtual/block/loop0");
         },
         CBlockDevice::VIRTUAL_DEVICE, ""},
        {"device mapper", "dm-0", [](CFakePlatform& p) { p.addDirectory("/sys/block/dm-0"); },
         CBlockDevice::OTHER_DEVICE, ""},
        {"names the kernel never gives a disk", "sd1",
         [](CFakePlatform& p) { sysblock::addUsbDisk(p, "sd1"); }, CBlockDevice::OTHER_DEVICE, ""},
        {"a capital letter", "sdA", [](CFakePlatform& p) { sysblock::addUsbDisk(p, "sdA"); },
         CBlockDevice::OTHER_DEVICE, ""},
        {"a multipath NVMe path", "nvme0c0n1",
         [](CFakePlatform& p) { sysblock::addNamedFixedDisk(p, "nvme0c0n1"); }, CBlockDevice::OTHER_DEVICE,
         ""},
        // Facts that cannot be read never make a disk fixed.
        {"a disk the kernel does not list", "hdb", [](CFakePlatform&) {}, CBlockDevice::UNREADABLE,
         "the kernel lists no such disk (No such file or directory)"},
        {"a SATA disk without removable", "sdb",
         [](CFakePlatform& p) {
             // The whole disk is built first and one file then taken away, so that the missing
             // attribute is the only difference from the SATA disk that counts as fixed above. The
             // path has to match the one addAtaDisk lays out for sdb.
             sysblock::addAtaDisk(p, "sdb");
             p.remove(
                 "/sys/devices/pci0000:00/0000:00:1f.2/ata1/host1/target1:0:0/1:0:0:0/block/sdb/removable");
         },
         CBlockDevice::UNREADABLE, "its removable cannot be read (No such file or directory)"},
        {"a removable that reads neither 0 nor 1", "sdb",
         [](CFakePlatform& p) { sysblock::addDisk(p, "sdb", sysblock::ataTarget("sdb"), "yes"); },
         CBlockDevice::UNREADABLE, "its removable reads \"yes\""},
        {"an empty removable", "sdb",
         [](CFakePlatform& p) {
             sysblock::addAtaDisk(p, "sdb");
             // An empty file is a case apart from a missing one: the problem says that it is empty
             // and gives no error text.
             p.addFile(
                 "/sys/devices/pci0000:00/0000:00:1f.2/ata1/host1/target1:0:0/1:0:0:0/block/sdb/removable",
                 "");
         },
         CBlockDevice::UNREADABLE, "its removable is empty"},
        {"a link that leads nowhere", "sdb",
         [](CFakePlatform& p) { p.addSymlink("/sys/block/sdb", sysblock::ataTarget("sdb")); },
         CBlockDevice::UNREADABLE, "its link into the device tree cannot be followed"},
        {"an entry that is no link, without a device link", "sdb",
         [](CFakePlatform& p) { p.addDirectory("/sys/block/sdb"); }, CBlockDevice::UNREADABLE,
         "its link into the device tree cannot be followed"},
        {"an MMC device without its type", "mmcblk0",
         [](CFakePlatform& p) { p.addDirectory("/sys/block/mmcblk0"); }, CBlockDevice::UNREADABLE,
         "its device/type cannot be read (No such file or directory)"},
    };
    for (const auto& c : cases) {
        // Several cases use the same disk name with different trees, so a platform shared between
        // them would mix their files.
        CFakePlatform platform;
        c.make(platform);
        const CBlockDevice disk = CBlockDevice::examine(platform, c.szName);
        EXPECT_STREQ(kindName(c.eKind), kindName(disk.kind())) << c.szCase;
        EXPECT_EQ(c.szProblem, disk.problem()) << c.szCase;
        EXPECT_EQ(c.szName, disk.name()) << c.szCase;
    }
}

TEST(CBlockDeviceTest, OnlyAScsiDisksNameCanBeAUsbDisk) {
    // A true answer says only what the name allows: sdb is a SATA disk in some cases above. The
    // name must be sd and then lowercase letters alone, so sd, sd1 and sdA fail below.
    for (const char* name : {"sdb", "sda", "sdaa", "sdzz"}) {
        EXPECT_TRUE(CBlockDevice::canBeUsbDisk(name)) << name;
    }
    for (const char* name :
         {"hda", "vda", "nvme0n1", "mmcblk0", "sr0", "loop0", "dm-0", "sd1", "sdA", "sd", "xsdb"}) {
        EXPECT_FALSE(CBlockDevice::canBeUsbDisk(name)) << name;
    }
}

TEST(CBlockDeviceTest, APartitionBelongsToTheDiskTheKernelNamesItAfter) {
    // Both sda and sdaa are listed, so /dev/sdaa1 shows that the shorter name does not win: after
    // sda the rest would be a1, which is no partition number.
    const std::string disks = "hda\nloop0\nmmcblk0\nnvme0n1\nsda\nsdaa\nsdb\nsr0\n";
    // What follows the disk's name, if anything, must be a number, with a p before it when the
    // name ends in a digit: sda15 is sda and 15, nvme0n1p3 is nvme0n1, p and 3. nvme0n11 lacks the
    // p and nvme0n1p the number, so both give an empty szDisk, as do a disk that is not listed
    // (sdc1) and a name without /dev/ (sda1).
    const struct {
        const char* szDevice;
        const char* szDisk;
    } cases[] = {
        {"/dev/hda1", "hda"},
        {"/dev/hda", "hda"},
        {"/dev/sda15", "sda"},
        {"/dev/sdaa1", "sdaa"},
        {"/dev/sdb2", "sdb"},
        {"/dev/nvme0n1p3", "nvme0n1"},
        {"/dev/mmcblk0p1", "mmcblk0"},
        {"/dev/loop0p1", "loop0"},
        {"/dev/nvme0n11", ""},
        {"/dev/nvme0n1p", ""},
        {"/dev/sdab1", ""},
        {"/dev/sdbx", ""},
        {"/dev/sdc1", ""},
        {"/dev/mapper/media1", ""},
        {"/d", ""},
        {"sda1", ""},
        {"/dev/", ""},
        {"/dev/hda1a", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.szDisk, CBlockDevice::diskOf(c.szDevice, disks)) << c.szDevice;
    }
}

} // namespace
