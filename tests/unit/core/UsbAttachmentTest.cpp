// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/UsbAttachment.h"
#include "storvane/core/CBlockDevice.h"
#include "tests/fakes/SysBlock.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks when a /sys/block entry counts as a USB disk, at two levels. The first test gives
// linksThroughUsb() nothing but the text of a path. The second builds a small sysfs tree in a
// CFakePlatform and asks CBlockDevice::examine(), so that the text of a link and the place it
// leads to can disagree.
TEST(UsbAttachmentTest, OnlyATargetBelowAUsbDeviceIsAUsbDisk) {
    // The bus and the device have to agree on the number: usb12/12-3 counts, usb2/3-1 does not.
    // The bus component is usb and digits with nothing before or after, and the device needs a
    // port after its dash, so usb2x/2-1 and usb2/2- both fail.
    const struct {
        const char* target;
        bool usb;
    } cases[] = {
        // A stick on a PCI xHCI controller, behind a hub, on a controller of a board's own
        // bus, and a target given as an absolute path.
        {"../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", true},
        {"../devices/pci0000:00/0000:00:1d.0/usb1/1-1/1-1.4/1-1.4:1.0/host7/target7:0:0/7:0:0:0/block/sdc",
         true},
        {"../devices/platform/soc/xhci-hcd.0.auto/usb3/3-1/3-1:1.0/host0/target0:0:0/0:0:0:0/block/sda",
         true},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb12/12-3/12-3:1.0/host6/target6:0:0/6:0:0:0/block/sdb",
         true},
        // SATA, IDE, SAS, virtio SCSI and virtual disks.
        {"../devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", false},
        {"../devices/pci0000:00/0000:00:01.1/ata2/host1/target1:0:1/1:0:1:0/block/sdb", false},
        {"../devices/pci0000:00/0000:00:10.0/host2/port-2:0/end_device-2:0/target2:0:0/2:0:0:0/block/sdc",
         false},
        {"../devices/pci0000:00/0000:00:04.0/virtio1/host2/target2:0:0/2:0:0:0/block/sdd", false},
        {"../devices/virtual/block/loop0", false},
        // Names that only look like a USB bus or device.
        {"../devices/pci0000:00/usb2/3-1/block/sdb", false},
        {"../devices/pci0000:00/usb/2-1/block/sdb", false},
        {"../devices/pci0000:00/usb2x/2-1/block/sdb", false},
        {"../devices/pci0000:00/xusb2/2-1/block/sdb", false},
        {"../devices/pci0000:00/usb2/2-/block/sdb", false},
        {"../devices/block/usb2", false},
        {"../devices/usb2-1/block/sdb", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.usb, linksThroughUsb(c.target)) << c.target;
    }
}

// An entry counts by the device it resolves to, every link on the way followed, not by
// the text of its link.
TEST(UsbAttachmentTest, AnEntryIsAUsbDiskByWhereItLeads) {
    const std::string usbHost = "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6";
    // The first 23 characters are "/sys/devices/pci0000:00". The cases below cut them off with
    // substr(23) and append the rest to a path that has climbed back to that directory.
    const std::string ataDisk =
        "/sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sdb";
    const struct {
        const char* szCase;
        // The lambdas that use the two paths above capture them by reference, which holds because
        // they run within this test.
        std::function<void(CFakePlatform&)> make;
        bool bUsb;
    } cases[] = {
        {"a stick", [](CFakePlatform& p) { sysblock::addUsbDisk(p, "sdb"); }, true},
        {"a SATA disk", [](CFakePlatform& p) { sysblock::addAtaDisk(p, "sdb"); }, false},
        {"a link that passes a USB device and leaves it again",
         [&](CFakePlatform& p) {
             p.addDirectory(usbHost);
             p.addDirectory(ataDisk);
             // From 2-1 the three .. lead to usb2, 0000:00:14.0 and pci0000:00, and the rest then
             // goes down to the SATA disk. The text alone would pass as USB.
             p.addSymlink("/sys/block/sdb",
                          "../devices/pci0000:00/0000:00:14.0/usb2/2-1/../../.." + ataDisk.substr(23));
         },
         false},
        {"a link whose text names no USB device but that leads through one",
         [&](CFakePlatform& p) {
             p.addDirectory(usbHost + "/target6:0:0/6:0:0:0/block/sdb");
             // A relative target starts at the directory holding the link, here /sys/devices, so
             // stick stands for host6 below the USB device.
             p.addSymlink("/sys/devices/stick", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6");
             p.addSymlink("/sys/block/sdb", "../devices/stick/target6:0:0/6:0:0:0/block/sdb");
         },
         true},
        {"an older kernel's device link through a USB device and out again",
         [&](CFakePlatform& p) {
             p.addDirectory(usbHost);
             p.addDirectory(ataDisk);
             // Here the entry is a real directory and its device link tells where the disk hangs.
             // That link lies one level deeper, hence the two .. at the start of its target.
             p.addDirectory("/sys/block/sdb");
             p.addSymlink("/sys/block/sdb/device",
                          "../../devices/pci0000:00/0000:00:14.0/usb2/2-1/../../.." + ataDisk.substr(23));
         },
         false},
        {"a link with an absolute target: the walk starts again at the root",
         [&](CFakePlatform& p) {
             p.addDirectory(usbHost + "/target6:0:0/6:0:0:0/block/sdb");
             p.addSymlink("/sys/block/sdb", usbHost + "/target6:0:0/6:0:0:0/block/sdb");
         },
         true},
        {"a link that goes through a regular file and back out of it",
         [&](CFakePlatform& p) {
             p.addDirectory(usbHost + "/target6:0:0/6:0:0:0/block/sdb");
             // A regular file has nothing below it, not even .., so the path cannot be walked.
             // Cancelling uevent/.. as text would wrongly arrive at the USB disk.
             p.addFile(usbHost + "/uevent", "");
             p.addSymlink("/sys/block/sdb",
                          "../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/uevent/../"
                          "target6:0:0/6:0:0:0/block/sdb");
         },
         false},
        {"a link that leads nowhere",
         [](CFakePlatform& p) { p.addSymlink("/sys/block/sdb", sysblock::usbTarget("sdb")); }, false},
        {"links that lead round in a circle",
         [](CFakePlatform& p) {
             p.addDirectory("/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1");
             // From 2-1 the target goes up to usb2 and down again to this same link, so following
             // it never arrives. The walk has to give up, although its path runs through a USB
             // device.
             p.addSymlink("/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/loop", "../2-1/loop");
             p.addSymlink("/sys/block/sdb", "../devices/pci0000:00/0000:00:14.0/usb2/2-1/loop");
         },
         false},
    };
    for (const auto& c : cases) {
        // A new platform for each case, since nearly all of them define /sys/block/sdb in their
        // own way.
        CFakePlatform platform;
        c.make(platform);
        // A false case asks only that the kind is not USB_DISK; which other kind it gets is left
        // open.
        EXPECT_EQ(c.bUsb, CBlockDevice::examine(platform, "sdb").kind() == CBlockDevice::USB_DISK)
            << c.szCase;
    }
}

} // namespace
