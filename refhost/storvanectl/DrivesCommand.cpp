// SPDX-License-Identifier: Apache-2.0
#include "refhost/storvanectl/CStorvanectl.h"
#include "refhost/storvanectl/JsonText.h"
#include "refhost/storvanectl/KernelMounts.h"

#include <cstdio>
#include <map>

// Joins two views of the drives: the library's mapping table, given as parallel lists of mount
// paths and drive names, and the kernel's mounts, indexed by path. Each mapped partition becomes
// one JSON object or one table row, with its file system and mode taken from the kernel's entry
// for the same path. A nonzero status from the library is treated as no partitions, not as a
// failure, so the command still returns EXIT_OK.
int drivesCommand(CStorvanectl& ctl, const std::vector<std::string>& args) {
    if (!args.empty()) {
        return usageError("drives takes no arguments");
    }
    std::vector<std::string> mountPaths;
    std::vector<std::string> driveNames;
    const int status = (ctl.object.*ctl.api.pfnGetPartitionMappingTable)(mountPaths, driveNames);
    // The kernel's view: the last mount on a path is the one that shows.
    std::map<std::string, SKernelMount> mounts;
    for (const SKernelMount& mount : kernelMounts()) {
        // Assignment overwrites an earlier entry for the path; insert would keep the covered
        // mount.
        mounts[mount.sPath] = mount;
    }
    if (ctl.bJson) {
        nlohmann::json json = nlohmann::json::array();
        // A nonzero status skips the loop, so the output is then an empty array and scripts still
        // get valid JSON.
        for (size_t i = 0; status == 0 && i < mountPaths.size(); ++i) {
            const auto found = mounts.find(mountPaths[i]);
            // An empty mount path counts as not mounted. `found` may be mounts.end(), so it is
            // dereferenced only where this is true.
            const bool mounted = !mountPaths[i].empty() && found != mounts.end();
            nlohmann::json drive = nlohmann::json::object();
            putText(drive, "mountPath", mountPaths[i]);
            putText(drive, "driveName", driveNames[i]);
            if (mounted) {
                putText(drive, "fileSystem", found->second.sFileSystem);
                drive["readOnly"] = found->second.bReadOnly;
            } else {
                // null keeps both keys in the object and tells "not mounted" apart from a mounted,
                // writable drive, whose readOnly is false.
                drive["fileSystem"] = nullptr;
                drive["readOnly"] = nullptr;
            }
            json.push_back(drive);
        }
        printJson(json);
        return EXIT_OK;
    }
    if (status != 0) {
        std::printf("no partition is mapped\n");
        return EXIT_OK;
    }
    std::printf("%-20s %-12s %-14s %s\n", "MOUNT PATH", "DRIVE", "FILE SYSTEM", "MODE");
    for (size_t i = 0; i < mountPaths.size(); ++i) {
        const auto found = mounts.find(mountPaths[i]);
        const bool mounted = !mountPaths[i].empty() && found != mounts.end();
        std::printf("%-20s %-12s %-14s %s\n", mountPaths[i].empty() ? "-" : mountPaths[i].c_str(),
                    driveNames[i].empty() ? "-" : driveNames[i].c_str(),
                    mounted ? found->second.sFileSystem.c_str() : "-",
                    mounted ? (found->second.bReadOnly ? "read-only" : "read-write") : "not mounted");
    }
    return EXIT_OK;
}
