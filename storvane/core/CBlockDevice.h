// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"

#include <string>

// What a disk that the kernel lists in /sys/block is, as the kernel tells it: the one place
// that decides whether partition discovery may mount a disk's partitions as fixed drives,
// whether the USB monitor takes it, or neither. A disk's name alone decides nothing but the
// kind of driver behind it; the facts that decide the rest are read from its entry:
//
//   name (the driver's)            facts read                      kind
//   hd + letters (IDE)             the entry exists                fixed disk
//   vd + letters (virtio)          the entry exists                fixed disk
//   nvme<N>n<N> (NVMe)             the entry exists                fixed disk
//   sd + letters (SCSI disk:       where the entry leads: through  USB disk
//     SATA, SAS, USB, ...)         a USB bus
//                                  otherwise "removable": 0        fixed disk
//                                                         1        card (a reader on another bus)
//   mmcblk<N> (MMC/SD slot)        "device/type": MMC              fixed disk (eMMC)
//                                                  SD              card
//                                                  anything else   other device
//   sr<N> (SCSI optical)           the entry exists                optical drive
//   loop<N>                        the entry exists                virtual device
//   any other name (dm-0, md0,     nothing                         other device
//     zram0, sd1, sdA, ...)
//
// A fact that cannot be read (a link that leads nowhere, no "removable") makes the disk
// unreadable: never guessed fixed, so that its partitions are left out, with the reason.
// A disk that is not in /sys/block at all is unreadable too.
//
// A value type; examine() reads through the platform and may run on any thread. May throw
// std::bad_alloc.
class CBlockDevice {
public:
    enum EKind {
        FIXED_DISK,     // the PC's own disk: partition discovery mounts its partitions
        USB_DISK,       // attached through USB: the USB monitor's
        CARD,           // a memory card's slot or reader that is not on USB
        OPTICAL_DRIVE,  // an optical drive
        VIRTUAL_DEVICE, // a loop device: a file of someone's, never a drive of the PC
        OTHER_DEVICE,   // anything else the kernel lists (device mapper, RAID, RAM disks, ...)
        UNREADABLE,     // a fact that decides could not be read: problem() says which
    };

    // The disk `name` as /sys/block/`name` tells it.
    static CBlockDevice examine(CPlatform& platform, const std::string& name);

    // Whether a disk of this name can be a USB disk at all: the kernel names every disk
    // that its USB mass-storage driver attaches sd and letters. Reads nothing, so that a
    // scan examines only the disks it may take.
    static bool canBeUsbDisk(const std::string& name);

    // The disk in `diskNames` (the names of /sys/block) that the device node `device`
    // (/dev/sdb1, /dev/nvme0n1p3, /dev/hda) is or is a partition of, by the kernel's naming:
    // the disk's name, followed by the partition's number, with a "p" between when the
    // disk's name ends in a digit. Empty when no disk of the list has it.
    static std::string diskOf(const std::string& device, const std::string& diskNames);

    const std::string& name() const { return m_sName; }
    EKind kind() const { return m_eKind; }
    // Why the disk is unreadable, in a few words for a message ("its device/type cannot be
    // read (No such file or directory)"); empty for every other kind.
    const std::string& problem() const { return m_sProblem; }

private:
    CBlockDevice(const std::string& name, EKind kind, const std::string& problem = std::string())
        : m_sName(name), m_eKind(kind), m_sProblem(problem) {}

    std::string m_sName;
    EKind m_eKind;
    std::string m_sProblem;
};
