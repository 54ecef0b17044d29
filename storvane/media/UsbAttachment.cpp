// SPDX-License-Identifier: Apache-2.0
#include "storvane/media/UsbAttachment.h"

#include <initializer_list>
#include <sys/stat.h>
#include <vector>

namespace {

// Tells from sysfs links whether a disk hangs off a USB bus: isUsbAttached reads the disk's link,
// and linksThroughUsb searches the target's components for a bus followed directly by a port of
// that bus.
bool isDecimal(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> components;
    size_t start = 0;
    // Empty components are kept, and a trailing slash adds one at the end.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

} // namespace

bool linksThroughUsb(const std::string& linkTarget) {
    const std::vector<std::string> components = componentsOf(linkTarget);
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        const std::string& bus = components[i];
        if (bus.compare(0, 3, "usb") != 0 || !isDecimal(bus.substr(3))) {
            continue;
        }
        // The port must carry its bus's number: "usb2" then "2-1" matches, "usb1" then "2-1" does
        // not, nor does a bare "2-".
        const std::string port = bus.substr(3) + "-";
        const std::string& device = components[i + 1];
        if (device.size() > port.size() && device.compare(0, port.size(), port) == 0) {
            return true;
        }
    }
    return false;
}

bool isUsbAttached(CPlatform& platform, const std::string& name) {
    const std::string entry = "/sys/block/" + name;
    // The first link that can be read decides; "/device" is tried only when the entry itself
    // cannot be read as a link.
    for (const std::string& link : {entry, entry + "/device"}) {
        std::string target;
        if (platform.readLink(link, target) == 0) {
            struct stat status;
            return platform.stat(link, status) == 0 && linksThroughUsb(target);
        }
    }
    return false;
}
