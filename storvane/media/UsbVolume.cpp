// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/UsbVolume.h"

#include "storvane/core/FileSystemTable.h"

#include <cerrno>
#include <cstring>

bool findUsbVolumes(CPlatform& platform, const std::string& disk, std::vector<SUSB_VOLUME>& volumes,
                    std::string& why) {
    volumes.clear();
    std::vector<int> numbers;
    const int table = platform.readPartitionTable(disk, numbers);
    if (table < 0) {
        why = std::string("its partitions cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    const bool endsInDigit = !disk.empty() && disk.back() >= '0' && disk.back() <= '9';
    std::vector<std::string> devices;
    for (const int number : numbers) {
        devices.push_back(disk + (endsInDigit ? "p" : "") + std::to_string(number));
    }
    if (devices.empty()) {
        devices.push_back(disk);
    }
    // A volume that cannot be read is passed over; it is named when no other one serves.
    std::string unreadable;
    for (const std::string& device : devices) {
        std::string type;
        std::string version;
        const int probed = platform.probeFileSystem(device, type, version);
        if (probed == 0 && fileSystemOfProbeType(type) != nullptr) {
            volumes.push_back(SUSB_VOLUME{device, type});
        } else if (probed < 0 && unreadable.empty()) {
            unreadable = (device == disk ? std::string("its file system") : device) + " cannot be read (" +
                         std::strerror(errno) + ")";
        }
    }
    if (!volumes.empty()) {
        return true;
    }
    why = unreadable.empty() ? std::string("it holds no FAT, exFAT or NTFS file system") : unreadable;
    return false;
}
