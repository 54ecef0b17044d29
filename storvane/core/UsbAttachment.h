// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "storvane/core/CPlatform.h"

#include <string>

// Which disks of /sys/block the kernel attaches through USB. Every SATA, IDE, SCSI and
// SAS disk is named sd... as well, so the name alone does not make a USB disk: the
// kernel's entry for a disk is a link into its device tree, and a USB disk's device sits
// below a USB bus there, for example
//   ../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb
// while a fixed disk's does not:
//   ../devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda

// Whether a link target leads through a device on a USB bus: one of its components is a
// bus, "usb" and the bus number, and the component after it a device on that bus, the
// same number, a "-" and the port path ("usb2" then "2-1"). Pure text work: the caller
// gives it a path without "." and "..".
bool linksThroughUsb(const std::string& linkTarget);

// Where the /sys/block entry `name` leads in the kernel's device tree: the path it resolves
// to, every link along the way followed, "." and ".." taken away, which must exist. Older
// kernels made the entry a directory whose "device" link leads to the disk's device; that
// link is followed when the entry is not one. False when neither is a link that can be
// read, or the link resolves nowhere (a part missing, a loop of links). Thread-safe.
bool resolveSysBlockEntry(CPlatform& platform, const std::string& name, std::string& device);
