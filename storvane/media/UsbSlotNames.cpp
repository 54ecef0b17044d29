// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/UsbSlotNames.h"

#include "storvane/core/TextChecks.h"

// Converts between slot numbers and kernel disk names or mount points, with 0 to 25 for letters
// and 26 to 125 for cards. The parsers set `index` only on success; the name builders check no
// range, so they need an index that isUsbSlotIndex accepts.
bool isUsbSlotIndex(int index) {
    return index >= 0 && index < kFirstCardSlot + kCardSlots;
}

bool isCardSlot(int index) {
    return index >= kFirstCardSlot && index < kFirstCardSlot + kCardSlots;
}

bool usbSlotOf(const std::string& name, int& index) {
    if (name.size() != 3 || name.compare(0, 2, "sd") != 0 || name[2] < 'a' || name[2] > 'z') {
        return false;
    }
    index = name[2] - 'a';
    return true;
}

bool cardSlotOf(const std::string& name, int& index) {
    const size_t prefix = 6;
    // One or two digits keep the number below kCardSlots, and refusing a leading zero gives each
    // slot one name: "mmcblk12" becomes 38, "mmcblk07" is refused.
    if (name.compare(0, prefix, "mmcblk") != 0 || name.size() <= prefix || name.size() > prefix + 2 ||
        !isDigits(name, prefix, name.size()) || (name.size() == prefix + 2 && name[prefix] == '0')) {
        return false;
    }
    index = kFirstCardSlot + std::stoi(name.substr(prefix));
    return true;
}

std::string slotDiskName(int index) {
    if (isCardSlot(index)) {
        return "mmcblk" + std::to_string(index - kFirstCardSlot);
    }
    return std::string("sd") + static_cast<char>('a' + index);
}

std::string slotMountPoint(int index, int volume) {
    // The card's number is not in the path, so two card slots would collide here.
    std::string mountPoint = isCardSlot(index) ? std::string("/mnt/sdcard")
                                               : std::string("/mnt/usb") + static_cast<char>('a' + index);
    if (volume > 1) {
        mountPoint += std::to_string(volume);
    }
    return mountPoint;
}
