// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/CBlockDevice.h"

#include "storvane/core/TextChecks.h"
#include "storvane/core/UsbAttachment.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// False when nothing follows `from`, so a bare "sd" is no disk name. From 2, "sda" and "sdab"
// pass, while "sda1" fails at the digit.
bool isLowerLetters(const std::string& text, size_t from) {
    if (from >= text.size()) {
        return false;
    }
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] < 'a' || text[i] > 'z') {
            return false;
        }
    }
    return true;
}

// A text shorter than the prefix compares unequal, so short names need no length check first.
bool beginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The kinds of driver that the kernel's names tell.
enum ENameKind {
    SCSI_DISK,
    IDE_DISK,
    VIRTIO_DISK,
    NVME_DISK,
    MMC_DEVICE,
    SCSI_OPTICAL,
    LOOP_DEVICE,
    OTHER_NAME
};

// The rest of the name must fit as well as the prefix, so a partition such as "sda1" or
// "mmcblk0p1" ends as OTHER_NAME and is not taken for a disk.
ENameKind nameKindOf(const std::string& name) {
    if (beginsWith(name, "sd") && isLowerLetters(name, 2)) {
        return SCSI_DISK;
    }
    if (beginsWith(name, "hd") && isLowerLetters(name, 2)) {
        return IDE_DISK;
    }
    if (beginsWith(name, "vd") && isLowerLetters(name, 2)) {
        return VIRTIO_DISK;
    }
    if (beginsWith(name, "nvme")) {
        // The search starts at 4 to pass the "n" that opens "nvme". In "nvme0n1" it finds 5,
        // leaving "0" and "1" as the two numbers; in "nvme0n1p1" the second range holds a "p" and
        // the name is refused.
        const size_t n = name.find('n', 4);
        if (n != std::string::npos && isDigits(name, 4, n) && isDigits(name, n + 1, name.size())) {
            return NVME_DISK;
        }
    }
    if (beginsWith(name, "mmcblk") && isDigits(name, 6, name.size())) {
        return MMC_DEVICE;
    }
    if (beginsWith(name, "sr") && isDigits(name, 2, name.size())) {
        return SCSI_OPTICAL;
    }
    if (beginsWith(name, "loop") && isDigits(name, 4, name.size())) {
        return LOOP_DEVICE;
    }
    return OTHER_NAME;
}

// The first line of the attribute `path`, without its line end: 0, or -1 with `problem`
// saying why it cannot be read.
int readAttribute(CPlatform& platform, const std::string& path, const char* attribute, std::string& value,
                  std::string& problem) {
    std::unique_ptr<CLineReader> reader = platform.openTextFile(path);
    if (!reader) {
        problem = std::string("its ") + attribute + " cannot be read (" + std::strerror(errno) + ")";
        return -1;
    }
    char line[64] = "";
    if (!reader->readLine(line, sizeof line)) {
        problem = std::string("its ") + attribute + " is empty";
        return -1;
    }
    // Cutting at the line end lets examine() compare whole values: "MMC\n" becomes "MMC".
    value.assign(line, std::strcspn(line, "\r\n"));
    return 0;
}

} // namespace

CBlockDevice CBlockDevice::examine(CPlatform& platform, const std::string& name) {
    const std::string entry = "/sys/block/" + name;
    const ENameKind nameKind = nameKindOf(name);
    if (nameKind == OTHER_NAME) {
        return CBlockDevice(name, OTHER_DEVICE);
    }
    struct stat status;
    // lstat looks at the entry itself, so a link whose target is gone still passes here; for SCSI
    // disks the resolving step below catches it.
    if (platform.lstat(entry, status) != 0) {
        return CBlockDevice(name, UNREADABLE,
                            std::string("the kernel lists no such disk (") + std::strerror(errno) + ")");
    }
    std::string value;
    std::string problem;
    switch (nameKind) {
    case IDE_DISK:
    case VIRTIO_DISK:
    case NVME_DISK:
        return CBlockDevice(name, FIXED_DISK);
    case SCSI_OPTICAL:
        return CBlockDevice(name, OPTICAL_DRIVE);
    case LOOP_DEVICE:
        return CBlockDevice(name, VIRTUAL_DEVICE);
    case MMC_DEVICE:
        if (readAttribute(platform, entry + "/device/type", "device/type", value, problem) != 0) {
            return CBlockDevice(name, UNREADABLE, problem);
        }
        // The comparison is exact, so a type such as "SDIO" is an OTHER_DEVICE and not a card.
        return CBlockDevice(name, value == "MMC" ? FIXED_DISK : value == "SD" ? CARD : OTHER_DEVICE);
    case SCSI_DISK: {
        std::string device;
        if (!resolveSysBlockEntry(platform, name, device)) {
            return CBlockDevice(name, UNREADABLE, "its link into the device tree cannot be followed");
        }
        // The bus must be asked before "removable": a USB disk that reads 0 would otherwise count
        // as FIXED_DISK, and one that reads 1 as CARD.
        if (linksThroughUsb(device)) {
            return CBlockDevice(name, USB_DISK);
        }
        if (readAttribute(platform, entry + "/removable", "removable", value, problem) != 0) {
            return CBlockDevice(name, UNREADABLE, problem);
        }
        if (value == "0" || value == "1") {
            return CBlockDevice(name, value == "0" ? FIXED_DISK : CARD);
        }
        return CBlockDevice(name, UNREADABLE, "its removable reads \"" + value + "\"");
    }
    // Returned before the switch; listed here so that the switch names every ENameKind.
    case OTHER_NAME:
        break;
    }
    return CBlockDevice(name, OTHER_DEVICE);
}

bool CBlockDevice::canBeUsbDisk(const std::string& name) {
    return nameKindOf(name) == SCSI_DISK;
}

// Walks the newline-separated list and returns the first disk whose name, alone or with a
// partition number, makes up the whole node name.
std::string CBlockDevice::diskOf(const std::string& device, const std::string& diskNames) {
    if (!beginsWith(device, "/dev/")) {
        return std::string();
    }
    const std::string node = device.substr(5);
    size_t start = 0;
    while (start < diskNames.size()) {
        size_t end = diskNames.find('\n', start);
        // The last name may lack a line end; `start` then moves past the size and the loop stops.
        if (end == std::string::npos) {
            end = diskNames.size();
        }
        const std::string disk = diskNames.substr(start, end - start);
        start = end + 1;
        // An empty line must be skipped: it would match the start of every node, and back() below
        // needs a character.
        if (disk.empty() || node.compare(0, disk.size(), disk) != 0) {
            continue;
        }
        if (node.size() == disk.size()) {
            return disk;
        }
        const bool endsInDigit = disk.back() >= '0' && disk.back() <= '9';
        // The node is longer than the disk's name here, so node[disk.size()] exists. For
        // "nvme0n1p3" and disk "nvme0n1", index 7 is the "p" and the number starts at 8; for
        // "sda1" and "sda" it starts at 3. "sdaa1" is not given to "sda", nor "mmcblk10" to
        // "mmcblk1".
        const size_t number = endsInDigit ? disk.size() + 1 : disk.size();
        if ((!endsInDigit || node[disk.size()] == 'p') && isDigits(node, number, node.size())) {
            return disk;
        }
    }
    return std::string();
}
