// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/UsbAttachment.h"

#include <algorithm>
#include <initializer_list>
#include <sys/stat.h>
#include <vector>

namespace {

bool isDecimal(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> components;
    size_t start = 0;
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

// The most links that canonicalPath follows, as the kernel's own limit for one path.
constexpr int kMostLinks = 40;

std::string joinedPath(const std::vector<std::string>& components) {
    std::string path;
    for (const std::string& component : components) {
        path += "/" + component;
    }
    return path.empty() ? "/" : path;
}

// Where the absolute path `path` leads, as realpath(3) tells it, asked through the
// platform: every symbolic link along it followed, "." and ".." taken away. False when a
// part of it does not exist, is not a directory but has more parts after it, or a link
// cannot be read or leads on more than kMostLinks times.
bool canonicalPath(CPlatform& platform, const std::string& path, std::string& resolved) {
    std::vector<std::string> done;
    // The parts still to walk, the next one last.
    std::vector<std::string> rest = componentsOf(path);
    std::reverse(rest.begin(), rest.end());
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.back();
        rest.pop_back();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!done.empty()) {
                done.pop_back();
            }
            continue;
        }
        done.push_back(part);
        const std::string current = joinedPath(done);
        struct stat status;
        if (platform.lstat(current, status) != 0) {
            return false;
        }
        if (!S_ISLNK(status.st_mode)) {
            if (!S_ISDIR(status.st_mode) && !rest.empty()) {
                return false;
            }
            continue;
        }
        std::string target;
        if (++links > kMostLinks || platform.readLink(current, target) != 0) {
            return false;
        }
        done.pop_back();
        if (target.compare(0, 1, "/") == 0) {
            done.clear();
        }
        const std::vector<std::string> parts = componentsOf(target);
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    }
    resolved = joinedPath(done);
    return true;
}

} // namespace

bool linksThroughUsb(const std::string& linkTarget) {
    const std::vector<std::string> components = componentsOf(linkTarget);
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        const std::string& bus = components[i];
        if (bus.compare(0, 3, "usb") != 0 || !isDecimal(bus.substr(3))) {
            continue;
        }
        const std::string port = bus.substr(3) + "-";
        const std::string& device = components[i + 1];
        if (device.size() > port.size() && device.compare(0, port.size(), port) == 0) {
            return true;
        }
    }
    return false;
}

bool resolveSysBlockEntry(CPlatform& platform, const std::string& name, std::string& device) {
    const std::string entry = "/sys/block/" + name;
    for (const std::string& link : {entry, entry + "/device"}) {
        std::string target;
        if (platform.readLink(link, target) == 0) {
            // Judged by where the link leads, not by its text, which may pass a USB device
            // and leave it again.
            return canonicalPath(platform, link, device);
        }
    }
    return false;
}
