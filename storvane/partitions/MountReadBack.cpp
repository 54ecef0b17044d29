// SPDX-License-Identifier: Apache-2.0
#include "storvane/partitions/MountReadBack.h"

#include "storvane/partitions/MountInfoParser.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The reason the kernel gives for a read-only mount of the device node `device`: its block
// device's "ro" attribute (/sys/class/block/sdb1/ro) reads 1; else none.
std::string readOnlyReason(CPlatform& platform, const std::string& device) {
    // "/dev/sdb1" gives "sdb1"; without a slash npos + 1 wraps to 0 and the whole text is the
    // name.
    const std::string name = device.substr(device.find_last_of('/') + 1);
    const std::unique_ptr<CLineReader> attribute = platform.openTextFile("/sys/class/block/" + name + "/ro");
    char line[16] = "";
    // The newline is part of the comparison because readLine leaves it in the buffer. An attribute
    // that cannot be opened or read gives no reason, not an error.
    if (attribute && attribute->readLine(line, sizeof line) && std::strcmp(line, "1\n") == 0) {
        return " (the device is write-protected)";
    }
    return std::string();
}

} // namespace

SMOUNT_OUTCOME runMount(CPlatform& platform, const CCommand& mount, const char* who,
                        const std::string& device, const std::string& mountPoint, bool writable) {
    SMOUNT_OUTCOME outcome;
    outcome.nStatus = platform.runCommand(mount);
    if (outcome.nStatus != 0) {
        return outcome;
    }
    // Opened only after the command has succeeded, so that the table already contains its mount.
    const std::unique_ptr<CLineReader> table = platform.openTextFile("/proc/self/mountinfo");
    if (!table) {
        // Status 0 and bReadOnly false go back here, so a caller cannot tell this from a confirmed
        // writable mount.
        return outcome;
    }
    SKERNEL_MOUNT shown;
    if (!findKernelMount(parseMountInfo(*table), mountPoint, shown)) {
        std::printf("%s %s: the kernel does not show it mounted on %s; not mounted\n", who, device.c_str(),
                    mountPoint.c_str());
        // Replaces the tool's 0, so a caller that tests only nStatus also sees a failure; 32 << 8
        // is the wait status of exit code 32.
        outcome.nStatus = kNotListedStatus;
        outcome.bNotListed = true;
        return outcome;
    }
    outcome.bReadOnly = isReadOnly(shown);
    // A mount that was asked read-only sets bReadOnly too, but prints nothing.
    if (writable && outcome.bReadOnly) {
        std::printf("%s %s: mounted read-only%s\n", who, device.c_str(),
                    readOnlyReason(platform, device).c_str());
    }
    return outcome;
}

bool kernelShowsMount(CPlatform& platform, const std::string& mountPoint) {
    const std::unique_ptr<CLineReader> table = platform.openTextFile("/proc/self/mountinfo");
    SKERNEL_MOUNT shown;
    // The null test short-circuits, so an unreadable table is never dereferenced; `shown` is
    // needed only for the call.
    return table && findKernelMount(parseMountInfo(*table), mountPoint, shown);
}
