// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tests/fakes/CFakePlatform.h"

#include <string>

// Disks in a fake /sys/block as the kernel shows them: each entry is a link, relative to
// /sys/block, to the disk's directory in the device tree, and that directory exists. The
// port, host and target numbers follow the disk's last letter, so that disks side by side
// get distinct devices.
namespace sysblock {

inline std::string unitOf(const std::string& name) {
    return std::to_string(name.empty() ? 0 : name.back() - 'a');
}

// A USB stick behind port 2-N of the second USB bus of an xHCI controller.
inline std::string usbTarget(const std::string& name) {
    const std::string n = unitOf(name);
    const std::string host = std::to_string(6 + (name.empty() ? 0 : name.back() - 'a'));
    return "../devices/pci0000:00/0000:00:14.0/usb2/2-" + n + "/2-" + n + ":1.0/host" + host + "/target" +
           host + ":0:0/" + host + ":0:0:0/block/" + name;
}

// A SATA disk on port N of an AHCI controller.
inline std::string ataTarget(const std::string& name) {
    const std::string n = unitOf(name);
    return "../devices/pci0000:00/0000:00:1f.2/ata" + n + "/host" + n + "/target" + n + ":0:0/" + n +
           ":0:0:0/block/" + name;
}

// Lists `name` in /sys/block, linked to `target` (usbTarget, ataTarget, or any other),
// and makes the directory it leads to.
inline void addDisk(CFakePlatform& platform, const std::string& name, const std::string& target) {
    platform.addDirectory("/sys/" + target.substr(3));
    platform.addSymlink("/sys/block/" + name, target);
}

inline void addUsbDisk(CFakePlatform& platform, const std::string& name) {
    addDisk(platform, name, usbTarget(name));
}

inline void addAtaDisk(CFakePlatform& platform, const std::string& name) {
    addDisk(platform, name, ataTarget(name));
}

// The disk leaves: its entry and its device directory go.
inline void removeDisk(CFakePlatform& platform, const std::string& name) {
    std::string target;
    if (platform.readLink("/sys/block/" + name, target) == 0) {
        platform.remove("/sys/" + target.substr(3));
    }
    platform.remove("/sys/block/" + name);
}

} // namespace sysblock
