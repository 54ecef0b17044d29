// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/UsbVolume.h"

#include "storvane/core/FileSystemTable.h"

#include <cerrno>
#include <cstring>
#include <vector>

bool findUsbVolume(CPlatform& platform, const std::string& disk, SUSB_VOLUME& volume, std::string& why) {
    std::vector<int> numbers;
    const int table = platform.readPartitionTable(disk, numbers);
    if (table < 0) {
        why = std::string("its partitions cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    std::vector<std::string> devices;
    for (const int number : numbers) {
        devices.push_back(disk + std::to_string(number));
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
            volume.sDevice = device;
            volume.sFileSystem = type;
            return true;
        }
        if (probed < 0 && unreadable.empty()) {
            unreadable = (device == disk ? std::string("its file system") : device) + " cannot be read (" +
                         std::strerror(errno) + ")";
        }
    }
    why = unreadable.empty() ? std::string("it holds no FAT, exFAT or NTFS file system") : unreadable;
    return false;
}
