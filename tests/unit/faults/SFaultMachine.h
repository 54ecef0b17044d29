// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tests/fakes/CFakePlatform.h"
#include "tests/fakes/CFaultyPlatform.h"
#include "tests/fakes/SysBlock.h"
#include "tests/host/FakeHost.h"

#include <string>

// A whole machine behind a platform that fails one call: a fixed disk with a FAT system
// partition, an NTFS and a Linux partition; a GPT disk with a FAT data partition; a drive
// with an audio disc that also mounts; a USB disk sdb; a USB disk sdc that FAT does not
// mount, whose partition table lists a reserved partition and an exFAT one; a few files
// on each. Without
// partitions, its disks are sda with a Linux partition, which discovery leaves out, and a
// GPT disk whose data partition holds ext4: the mapping list stays empty, and its clock
// stands still, so that the bound of the empty answer passes only when a test says so and
// every life makes the same calls.
struct SFaultMachine {
    static constexpr const char* kGptDisk = "\nDisk /dev/hdb: 8 GiB, 8589934592 bytes, 16777216 sectors\n"
                                            "Disklabel type: gpt\n\n"
                                            "Device     Start      End  Sectors Size Type\n"
                                            "/dev/hdb1   2048 16777182 16775135   8G Microsoft basic data\n";

    explicit SFaultMachine(bool partitions = true) {
        fakehost::reset();
        fakehost::g_nDiscStatus = 4; // a data disc: listing /mnt/cdrom mounts it
        fake.addDirectory("/root/.qellotek/HKEY_LOCAL_MACHINE/Software/Qellotek/Dovrix");
        fake.onCommand("fdisk -l",
                       CFakePlatform::SCommandResult{
                           0, partitions
                                  ? "Disk /dev/hda: 40.0 GB, 40020664320 bytes\n"
                                    "   Device Boot      Start         End      Blocks   Id  System\n"
                                    "/dev/hda1   *           1        2000    16064968+   b  W95 FAT32\n"
                                    "/dev/hda5            2001        4000    16064968+   7  HPFS/NTFS\n"
                                    "/dev/hda6            4001        4865     6948081   83  Linux\n" +
                                        std::string(kGptDisk)
                                  : "Disk /dev/sda: 40.0 GB, 40020664320 bytes\n"
                                    "   Device Boot      Start         End      Blocks   Id  System\n"
                                    "/dev/sda1   *           1        4865    39078081   83  Linux\n" +
                                        std::string(kGptDisk)});
        fake.setFileSystem("/dev/hdb1", partitions ? "vfat" : "ext4", partitions ? "FAT32" : "1.0");
        if (!partitions) {
            fake.setClockSpeed(0);
        }
        fake.addDirectory("/mnt/hda1/WINDOWS");
        fake.addFile("/mnt/hda1/Music/a.mp3", "abc");
        fake.addFile("/mnt/hda1/Music/sub/b.mp3", "de");
        fake.addFile("/mnt/cdrom/readme.txt", "x");
        fake.addFile("/mnt/usbb/photo.jpg", "y");
        fake.addFile("/etc/mtab", "/dev/hda6 / ext3 rw 0 0\nproc /proc proc rw 0 0\n");
        fake.addDirectory("/proc/sys/dev/cdrom");
        // A stale mount point of an earlier run, and /run, where the disc mount keeps what
        // mount says.
        fake.addDirectory("/mnt/sdd1");
        fake.addDirectory("/run");
        sysblock::addNamedFixedDisk(fake, "hda");
        sysblock::addNamedFixedDisk(fake, "hdb");
        sysblock::addAtaDisk(fake, "sda");
        sysblock::addUsbDisk(fake, "sdb");
        sysblock::addUsbDisk(fake, "sdc");
        fake.onCommand("mount -o utf8  -o nosuid,nodev -t vfat /dev/sdc",
                       CFakePlatform::SCommandResult{32 << 8, ""});
        fake.setPartitionTable("/dev/sdc", {1, 2});
        fake.setFileSystem("/dev/sdc1", "");
        fake.setFileSystem("/dev/sdc2", "exfat");
        drive.setToc(1, 2, {{0, 2, 4}, {3, 0, 0}, {6, 0, 0}});
        fake.attachCdromDrive("/dev/cdrom", drive);
    }

    CFakeCdromDrive drive;
    CFakePlatform fake;
    CFaultyPlatform platform{fake};
    CPlatformScope scope{platform};
};
