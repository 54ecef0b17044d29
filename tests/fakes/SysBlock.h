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
// and makes the directory it leads to, with the disk's "removable" attribute.
inline void addDisk(CFakePlatform& platform, const std::string& name, const std::string& target,
                    const std::string& removable = "0") {
    platform.addFile("/sys/" + target.substr(3) + "/removable", removable + "\n");
    platform.addSymlink("/sys/block/" + name, target);
    platform.announce("add", name);
}

// A USB stick: its medium removable, as most sticks and every card reader report.
inline void addUsbDisk(CFakePlatform& platform, const std::string& name) {
    addDisk(platform, name, usbTarget(name), "1");
}

inline void addAtaDisk(CFakePlatform& platform, const std::string& name) {
    addDisk(platform, name, ataTarget(name));
}

// A disk whose name alone makes it fixed (hda, vda, nvme0n1): listed as an older kernel
// lists it, a directory.
inline void addNamedFixedDisk(CFakePlatform& platform, const std::string& name) {
    platform.addDirectory("/sys/block/" + name);
}

// The disks of every partition device of a listing (the words "/dev/..." that begin its
// lines): hd..., vd... and nvme... disks as addNamedFixedDisk, sd... disks on SATA, so
// that partition discovery takes them as the PC's fixed disks.
inline void addFixedDisksOf(CFakePlatform& platform, const std::string& listing) {
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) {
            end = listing.size();
        }
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, 5, "/dev/") != 0) {
            continue;
        }
        std::string disk = line.substr(5, line.find_first_of(" \t") - 5);
        while (!disk.empty() && disk.back() >= '0' && disk.back() <= '9') {
            disk.pop_back();
        }
        if (disk.size() > 1 && disk.back() == 'p' && disk[disk.size() - 2] >= '0' &&
            disk[disk.size() - 2] <= '9') {
            disk.pop_back();
        }
        if (disk.empty() || disk.find('/') != std::string::npos || platform.exists("/sys/block/" + disk)) {
            continue;
        }
        if (disk.compare(0, 2, "sd") == 0) {
            addAtaDisk(platform, disk);
        } else {
            addNamedFixedDisk(platform, disk);
        }
    }
}

// The directory that holds the disk's attributes: the one its entry leads to.
inline std::string attributesOf(CFakePlatform& platform, const std::string& name) {
    std::string target;
    if (platform.readLink("/sys/block/" + name, target) == 0) {
        return "/sys/" + target.substr(3);
    }
    return "/sys/block/" + name;
}

// The disk's medium: its size in sectors ("0": a card reader without its card) and, when
// not empty, the kernel's sequence number of the disk.
inline void setMedium(CFakePlatform& platform, const std::string& name, const std::string& sectors,
                      const std::string& diskseq = "") {
    platform.addFile(attributesOf(platform, name) + "/size", sectors + "\n");
    if (!diskseq.empty()) {
        platform.addFile(attributesOf(platform, name) + "/diskseq", diskseq + "\n");
    }
    platform.announce("change", name, true, true);
}

// A disk of the PC's MMC/SD slot (mmcblk0): "SD" for a memory card, "MMC" for an eMMC disk.
inline void addMmcDisk(CFakePlatform& platform, const std::string& name, const std::string& type) {
    platform.addDirectory("/sys/block/" + name);
    platform.addFile("/sys/block/" + name + "/device/type", type + "\n");
    platform.announce("add", name);
}

// The disk leaves: its entry, its device directory and the attributes given here go.
inline void removeDisk(CFakePlatform& platform, const std::string& name) {
    for (const char* attribute : {"/size", "/diskseq", "/device/type"}) {
        platform.remove(attributesOf(platform, name) + attribute);
    }
    std::string target;
    if (platform.readLink("/sys/block/" + name, target) == 0) {
        platform.remove("/sys/" + target.substr(3));
    }
    platform.remove("/sys/block/" + name);
    platform.announce("remove", name);
}

} // namespace sysblock
