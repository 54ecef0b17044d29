// SPDX-License-Identifier: Apache-2.0
#include "storvane/core/UeventParser.h"

#include <cstring>
#include <string>

bool parseUevent(const char* data, size_t size, SDEVICE_EVENT& event) {
    event = SDEVICE_EVENT();
    const char* end = data + size;
    const char* field = data;
    // The header: up to the first NUL, with an "@".
    const char* headerEnd = static_cast<const char*>(std::memchr(field, '\0', size));
    if (size == 0 || headerEnd == nullptr || std::memchr(field, '@', headerEnd - field) == nullptr) {
        return false;
    }
    bool block = false;
    bool named = false;
    for (field = headerEnd + 1; field < end;) {
        const char* fieldEnd = static_cast<const char*>(std::memchr(field, '\0', end - field));
        if (fieldEnd == nullptr) {
            fieldEnd = end;
        }
        const std::string text(field, fieldEnd);
        field = fieldEnd + 1;
        if (text.empty()) {
            continue;
        }
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) {
            return false;
        }
        const std::string key = text.substr(0, equals);
        const std::string value = text.substr(equals + 1);
        if (key == "ACTION") {
            event.sAction = value;
        } else if (key == "SUBSYSTEM") {
            block = value == "block";
        } else if (key == "DEVNAME") {
            // Older kernels name the node below /dev without it; a name below a directory
            // of /dev (none of the disks the library takes) is no disk of /sys/block.
            event.sDevName = value.compare(0, 5, "/dev/") == 0 ? value.substr(5) : value;
            named = true;
        } else if (key == "DEVTYPE") {
            event.bDisk = value == "disk";
        } else if (key == "DISK_MEDIA_CHANGE") {
            event.bMediaChange = value == "1";
        }
    }
    const std::string& name = event.sDevName;
    if (!block || !named || event.sAction.empty() || name.empty() || name.find('/') != std::string::npos ||
        name == "." || name == "..") {
        return false;
    }
    return true;
}
